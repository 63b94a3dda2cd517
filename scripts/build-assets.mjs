// Copies what the program embeds from node_modules and web/ into the build's resource tree
// and writes the .qrc that lists it. Run by CMake at configure time; nothing is fetched here.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const [sourceDir, outDir] = process.argv.slice(2);
if (!sourceDir || !outDir) {
    console.error('usage: build-assets.mjs <source dir> <output dir>');
    process.exit(2);
}
const modules = path.join(sourceDir, 'node_modules');
const entries = [];   // resource alias, relative to outDir

function put(alias, from) {
    const target = path.join(outDir, alias);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    const data = fs.readFileSync(from);
    if (!fs.existsSync(target) || !fs.readFileSync(target).equals(data))
        fs.writeFileSync(target, data);
    entries.push(alias);
}

function putText(alias, text) {
    const target = path.join(outDir, alias);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    if (!fs.existsSync(target) || fs.readFileSync(target, 'utf8') !== text)
        fs.writeFileSync(target, text);
    entries.push(alias);
}

// jQuery, as the page scripts load it.
put('scripts/Resources/Javascript/jquery-3.7.1.min.js', path.join(modules, 'jquery/dist/jquery.min.js'));

// Fonts: each face of each family, named after the face. Qt keeps one file per family and face, so
// the Latin, extended Latin, Greek and Cyrillic subsets a family provides are merged into that file.
const weights = { 100: 'Thin', 200: 'ExtraLight', 300: 'Light', 400: 'Regular', 500: 'Medium',
                  600: 'SemiBold', 700: 'Bold', 800: 'ExtraBold', 900: 'Black' };
const subsets = ['latin', 'latin-ext', 'greek', 'cyrillic'];
const families = [
    // package, folder ('' = top level), file stem
    ['montserrat', '', 'Montserrat'],
    ['archivo-narrow', 'Archivo', 'ArchivoNarrow'],
    ['comfortaa', 'Comfortaa', 'Comfortaa'],
    ['josefin-sans', 'Josefin_Sans', 'JosefinSans'],
    ['karla', 'Karla', 'Karla'],
    ['lora', 'Lora', 'Lora'],
    ['noto-sans', 'Noto', 'NotoSans'],
    ['nunito', 'Nunito', 'Nunito'],
    ['open-sans', 'OpenSans', 'OpenSans'],
    ['oswald', 'Oswald', 'Oswald'],
    ['poppins', 'Poppins', 'Poppins'],
    ['pt-sans', 'PTSans', 'PTSans'],
    ['quicksand', 'Quicksand', 'Quicksand'],
    ['raleway', 'Raleway', 'Raleway'],
    ['roboto', 'Roboto', 'Roboto'],
    ['ubuntu', 'Ubuntu', 'Ubuntu'],
];
const mergeJobs = [];
for (const [pkg, folder, stem] of families) {
    const files = path.join(modules, '@fontsource', pkg, 'files');
    const pattern = new RegExp(`^${pkg}-latin-(\\d00)-(normal|italic)\\.woff$`);
    for (const name of fs.readdirSync(files).sort()) {
        const m = pattern.exec(name);
        if (!m)
            continue;
        const italic = m[2] === 'italic';
        const face = italic ? (m[1] === '400' ? 'Italic' : weights[m[1]] + 'Italic') : weights[m[1]];
        const alias = path.posix.join('Fonts/Fonts', folder, `${stem}-${face}.woff`);
        const inputs = subsets.map(subset => path.join(files, `${pkg}-${subset}-${m[1]}-${m[2]}.woff`))
            .filter(file => fs.existsSync(file));
        mergeJobs.push({ output: path.join(outDir, alias), inputs });
        entries.push(alias);
    }
}
const mergeList = path.join(outDir, 'font-merges.json');
fs.writeFileSync(mergeList, JSON.stringify(mergeJobs));
// Debian's fontTools lives with the system Python, which a python3 earlier in PATH may not see.
const python = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
try {
    execFileSync(python, [path.join(sourceDir, 'scripts', 'merge-font-subsets.py'), mergeList],
                 { stdio: 'inherit' });
} catch (error) {
    console.error('Merging the font subsets failed: install Debian\'s fonttools package.');
    process.exit(1);
}

// The faces a publication ships to the visitor's browser: regular and bold, upright and italic, as
// WOFF2 files of one subset each, listed with the subset's unicode-range in "Fonts/Web/faces.json", so
// that a browser fetches only the subsets of the text it shows.
const webFaces = [];
for (const [pkg] of families) {
    const base = path.join(modules, '@fontsource', pkg);
    const family = JSON.parse(fs.readFileSync(path.join(base, 'metadata.json'), 'utf8')).family;
    const ranges = JSON.parse(fs.readFileSync(path.join(base, 'unicode.json'), 'utf8'));
    for (const weight of [400, 700]) {
        for (const style of ['normal', 'italic']) {
            for (const subset of subsets) {
                const file = `${pkg}-${subset}-${weight}-${style}.woff2`;
                const from = path.join(base, 'files', file);
                if (!ranges[subset] || !fs.existsSync(from))
                    continue;
                put(path.posix.join('Fonts/Web', file), from);
                webFaces.push({ family, weight, style, file, unicodeRange: ranges[subset] });
            }
        }
    }
}
putText('Fonts/Web/faces.json', JSON.stringify(webFaces, null, 1) + '\n');

// Tahoma comes from Debian's fonts-wine; without it the step fonts named Tahoma would silently change.
for (const [file, face] of [['tahoma.ttf', 'Regular'], ['tahomabd.ttf', 'Bold']]) {
    const from = path.join('/usr/share/wine/fonts', file);
    if (!fs.existsSync(from)) {
        console.error(`Tahoma is missing: ${from} not found. Install Debian's fonts-wine package.`);
        process.exit(1);
    }
    put(`Fonts/Fonts/Tahoma/Tahoma-${face}.ttf`, from);
}

// The program's own page scripts and player files under web/, copied as they are.
const webDir = path.join(sourceDir, 'web');
function copyTree(dir, prefix) {
    if (!fs.existsSync(dir))
        return;
    for (const name of fs.readdirSync(dir).sort()) {
        const from = path.join(dir, name);
        if (fs.statSync(from).isDirectory())
            copyTree(from, path.posix.join(prefix, name));
        else if (!name.endsWith('.md'))
            put(path.posix.join(prefix, name), from);
    }
}
copyTree(path.join(webDir, 'scripts'), 'scripts/Resources/Javascript');

// Later build steps (bundles) may add entries of their own through this hook.
const hooks = path.join(sourceDir, 'scripts', 'asset-steps');
if (fs.existsSync(hooks)) {
    for (const name of fs.readdirSync(hooks).sort()) {
        if (!name.endsWith('.mjs'))
            continue;
        const step = await import(path.join(hooks, name));
        await step.default({ sourceDir, outDir, modules, put, putText });
    }
}

const xml = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/">']
    .concat(entries.map(alias => `    <file alias="${alias}">${alias}</file>`))
    .concat(['</qresource>', '</RCC>', '']).join('\n');
putText('assets.qrc.tmp', xml);
entries.pop();
const qrc = path.join(outDir, 'assets.qrc');
if (!fs.existsSync(qrc) || fs.readFileSync(qrc, 'utf8') !== xml)
    fs.renameSync(path.join(outDir, 'assets.qrc.tmp'), qrc);
else
    fs.unlinkSync(path.join(outDir, 'assets.qrc.tmp'));
console.log(`assets: ${entries.length} files`);
