// A shader whose frames are slow, said after Apply, with the way back to the last fast one.
'use strict';
