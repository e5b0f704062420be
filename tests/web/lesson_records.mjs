// The lesson state's records the web tests set.

// A state in which every field differs from the one a run starts with.
export const awayFromStart = {
    type: 9,
    cubes: true,
    presets: true,
    wireframe: true,
    moment: 2.25,
    paused: true,
    split: {on: true, rightType: 4, rightExponent: 129.5},
    tuning: {exponent: 128, ambient: 0.3, diffuse: 0.6, specular: 0.2},
    camera: {x: 0.5, y: 1.25, z: 4, yaw: 4.5, pitch: -0.25, zoom: 30},
};
