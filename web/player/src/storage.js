// The player's own browser storage. Keys live under a prefix made of the demo's address, so demos
// published on one site keep their data apart and nothing else the site stores is touched.

export function storagePrefix(siteAddress) {
    return 'quillet:' + String(siteAddress || '') + ':';
}

// `storage` defaults to the browser's local storage, opened at the first use: opening it waits on the
// browser, which a demo's start should not, and most visits never read it.
export function createStore(siteAddress, storage) {
    const prefix = storagePrefix(siteAddress);
    let area = storage;
    const open = () => (area === undefined ? (area = safeLocalStorage()) : area);
    return {
        prefix,
        get(key) {
            try {
                const text = open() && area.getItem(prefix + key);
                return text === null || text === undefined ? null : JSON.parse(text);
            } catch {
                return null;
            }
        },
        set(key, value) {
            try {
                open() && area.setItem(prefix + key, JSON.stringify(value));
            } catch {
                // Storage may be full or refused (private windows); the visit goes on without it.
            }
        },
        remove(key) {
            try {
                open() && area.removeItem(prefix + key);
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
