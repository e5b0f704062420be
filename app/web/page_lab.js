// The guided lab: its steps, each setting the picture's state and asking a question.
'use strict';
