// The player's own browser storage. Keys live under a prefix made of the demo's address, so demos
// published on one site keep their data apart and nothing else the site stores is touched.

export function storagePrefix(siteAddress) {
    return 'quillet:' + String(siteAddress || '') + ':';
}

export function createStore(siteAddress, storage = safeLocalStorage()) {
    const prefix = storagePrefix(siteAddress);
    return {
        prefix,
        get(key) {
            try {
                const text = storage && storage.getItem(prefix + key);
                return text === null || text === undefined ? null : JSON.parse(text);
            } catch {
                return null;
            }
        },
        set(key, value) {
            try {
                storage && storage.setItem(prefix + key, JSON.stringify(value));
            } catch {
                // Storage may be full or refused (private windows); the visit goes on without it.
            }
        },
        remove(key) {
            try {
                storage && storage.removeItem(prefix + key);
            } catch {
                // As above.
            }
        },
    };
}

function safeLocalStorage() {
    try {
        return globalThis.localStorage || null;
    } catch {
        return null;
    }
}
