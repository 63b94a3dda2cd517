// One part of a test program's rows, so that CTest runs the parts of a long program side by side:
// QUILLET_TEST_SHARD="k/n" keeps every n-th entry from the k-th on (k counts from 1). Without it, or with a
// value that names no part, every entry is kept: the program run by hand runs all of its rows.
export function shardOf(entries, setting = process.env.QUILLET_TEST_SHARD) {
    const match = /^(\d+)\/(\d+)$/.exec(setting || '');
    const [part, parts] = match ? [Number(match[1]), Number(match[2])] : [1, 1];
    if (parts < 1 || part < 1 || part > parts)
        return [...entries];
    return entries.filter((_, index) => index % parts === part - 1);
}
