// Copies what the program embeds from node_modules and web/ into the build's resource tree
// and writes the .qrc that lists it. Run by CMake at configure time; nothing is fetched here.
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

// Fonts: the Latin faces of each family, named after the face.
const weights = { 100: 'Thin', 200: 'ExtraLight', 300: 'Light', 400: 'Regular', 500: 'Medium',
                  600: 'SemiBold', 700: 'Bold', 800: 'ExtraBold', 900: 'Black' };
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
        put(alias, path.join(files, name));
    }
}

// Tahoma comes from Debian's fonts-wine when it is installed.
for (const [file, face] of [['tahoma.ttf', 'Regular'], ['tahomabd.ttf', 'Bold']]) {
    const from = path.join('/usr/share/wine/fonts', file);
    if (fs.existsSync(from))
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
