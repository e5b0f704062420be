// The pixel inspector: every lighting term at a picked pixel, beside the pixel the GPU drew.
'use strict';
