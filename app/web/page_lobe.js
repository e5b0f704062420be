// The highlight's lobe: Phong's and Blinn-Phong's specular factor against the angle, at the exponent in use.
'use strict';
