// Reading the published files, whose objects may lack a key or hold null where a value belongs.

export function get(object, key, fallback) {
    return object && Object.prototype.hasOwnProperty.call(object, key) && object[key] !== null ? object[key] : fallback;
}
