// Writes the built-in widget themes file from scripts/widget-themes.tsv, so the shipped themes
// cannot drift from their table. With --check it only compares and exits 1 when the file differs.
//
//   node scripts/generate-widget-themes.mjs [--check] [source dir]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const args = process.argv.slice(2);
const check = args.includes('--check');
const sourceDir = args.find((a) => a !== '--check')
    ?? path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const tablePath = path.join(sourceDir, 'scripts', 'widget-themes.tsv');
const outputPath = path.join(sourceDir, 'resources', 'files', 'Resources', 'widget_themes.json');

// Must equal storeCopyrightText() of the model; the themes test compares them.
const copyright = 'Copyright (c) Brantor. Quillet library file.';

function fail(message) {
    console.error(`generate-widget-themes: ${message}`);
    process.exit(2);
}

function convert(kind, text, where) {
    switch (kind) {
    case 'colour':
        if (!/^[0-9a-f]{6}$/.test(text))
            fail(`${where}: "${text}" is not six lower-case hexadecimal digits`);
        return `0x${text}`;
    case 'integer':
        if (!/^-?\d+$/.test(text))
            fail(`${where}: "${text}" is not an integer`);
        return Number(text);
    case 'boolean':
        if (text !== 'true' && text !== 'false')
            fail(`${where}: "${text}" is not true or false`);
        return text === 'true';
    case 'text':
    case 'font':
        if (text === '')
            fail(`${where}: empty text`);
        return text;
    default:
        fail(`${where}: unknown kind "${kind}"`);
    }
}

function buildThemes(tableText) {
    const rows = tableText.split('\n').filter((line) => line !== '' && !line.startsWith('#'))
        .map((line) => line.split('\t'));
    const [header, ...body] = rows;
    if (header[0] !== 'key' || header[1] !== 'kind')
        fail('the header must begin with "key" and "kind"');
    const ids = header.slice(2).map(Number);
    const nameRow = body.find((row) => row[0] === 'name');
    if (!nameRow)
        fail('no "name" row');
    const themes = ids.map((id, column) => ({ id, name: nameRow[column + 2], settings: {} }));
    const seen = new Set();
    for (const [key, kind, ...values] of body) {
        if (key === 'name')
            continue;
        if (seen.has(key))
            fail(`key "${key}" appears twice`);
        seen.add(key);
        if (values.length !== ids.length)
            fail(`key "${key}" has ${values.length} values for ${ids.length} themes`);
        values.forEach((text, column) => {
            themes[column].settings[key] = convert(kind, text, `${key} of theme ${ids[column]}`);
        });
    }
    return themes;
}

// Keys in ascending order at every level, as Qt's JSON writer puts them.
function sortedKeys(value) {
    if (Array.isArray(value))
        return value.map(sortedKeys);
    if (value !== null && typeof value === 'object') {
        const result = {};
        for (const key of Object.keys(value).sort())
            result[key] = sortedKeys(value[key]);
        return result;
    }
    return value;
}

const themes = buildThemes(fs.readFileSync(tablePath, 'utf8'));
const root = {
    'app.version': '2.2.0.0',
    copyright,
    'file.version': '1.1',
    'widgets.themes': themes,
};
const text = `${JSON.stringify(sortedKeys(root), null, 4)}\n`;

if (check) {
    const current = fs.existsSync(outputPath) ? fs.readFileSync(outputPath, 'utf8') : '';
    if (current !== text) {
        console.error(`${outputPath} differs from ${tablePath}; run node scripts/generate-widget-themes.mjs`);
        process.exit(1);
    }
    console.log(`${outputPath} matches its table (${themes.length} themes)`);
} else {
    fs.mkdirSync(path.dirname(outputPath), { recursive: true });
    fs.writeFileSync(outputPath, text);
    console.log(`wrote ${outputPath} (${themes.length} themes)`);
}
