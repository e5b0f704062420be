// The lesson's state (type, scene, presets, moment, pause, split, tuning, camera, applied shader), read and set as one record.
'use strict';
