// Plays a published demo in Chromium as a visitor would: the tooltip by a click on its element, the
// text step, the lead form filled and sent, the image step, then the group's menu. Prints what it saw
// as one line of JSON for the road test to check; the lead post is checked by the server it went to.
//
// node play.mjs <address of the published index.html>
import { launchBrowser, openPage } from '../player/support/browser.mjs';
import { clickButton, waitStep } from '../player/support/player.mjs';

const address = process.argv[2];
const timeout = 20000;
const seen = { steps: [] };
// Set to a folder to keep a picture of every step for a look by eye.
const shots = process.env.QUILLET_ROAD_SHOTS;

async function shownBox(page) {
    if (shots)
        await page.screenshot({ path: `${shots}/step-${seen.steps.length + 1}.png` });
    return page.evaluate(() => {
        const box = quilUi().querySelector('.quil-box');
        return {
            widget: box.dataset.widget,
            background: getComputedStyle(box).backgroundColor,
            buttons: Array.from(box.querySelectorAll('.quil-button')).map(node => node.textContent.trim()),
            fields: Array.from(box.querySelectorAll('input.quil-field')).map(node => node.name),
            fieldTitles: Array.from(box.querySelectorAll('.quil-field-label')).map(node => node.textContent.trim()),
        };
    });
}

const browser = await launchBrowser();
try {
    const { page, outside, dialogs } = await openPage(browser.browser, new URL(address).origin);
    await page.goto(address);
    await waitStep(page, 1, timeout);
    seen.title = await page.title();

    seen.steps.push(await shownBox(page));
    // The captured page as the visitor sees it: its pictures, its frame and the site's web font.
    seen.page = await page.evaluate(async () => {
        const holder = document.querySelector('#quilPageHolder');
        const pictures = Array.from(holder.querySelectorAll('img'));
        await Promise.all(pictures.map(picture => picture.decode().catch(() => {})));
        await document.fonts.ready;
        return {
            pictures: pictures.map(picture => picture.naturalWidth),
            frames: holder.querySelectorAll('iframe').length,
            font: Array.from(document.fonts).some(face => face.family.includes('Site Sans') && face.status === 'loaded'),
        };
    });
    // The page shows under the preloader until its fonts and images are in.
    await page.waitForFunction(() => quilUi().querySelector('.quil-preloader').hidden, { timeout });
    // The visitor clicks the button itself, beside the pulsing circle at its centre.
    const target = await (await page.$('.quil-ui >>> .quil-highlight')).boundingBox();
    await page.mouse.click(target.x + 4, target.y + target.height / 2);
    await waitStep(page, 2, timeout);

    seen.steps.push(await shownBox(page));
    await clickButton(page, 'Next');
    await waitStep(page, 3, timeout);

    const lead = await shownBox(page);
    seen.steps.push(lead);
    for (const [index, name] of lead.fields.entries())
        await page.type(`.quil-ui >>> .quil-box input[name="${name}"]`, `value ${index + 1}`);
    await clickButton(page, 'Submit');
    for (const end = Date.now() + timeout; !dialogs.length && Date.now() < end;)
        await new Promise(resolve => setTimeout(resolve, 20));
    seen.dialogs = dialogs;
    await clickButton(page, lead.buttons.find(caption => caption !== 'Submit'));
    await waitStep(page, 4, timeout);

    seen.steps.push(await shownBox(page));
    seen.image = await page.evaluate(async () => {
        const image = quilUi().querySelector('.quil-box img.quil-image');
        if (!image)
            return null;
        await image.decode().catch(() => {});
        return { width: image.naturalWidth, height: image.naturalHeight, src: image.getAttribute('src') };
    });

    seen.menuButton = await page.$eval('.quil-ui >>> .quil-cta', node => getComputedStyle(node).backgroundColor);
    await page.click('.quil-ui >>> .quil-cta');
    await page.waitForFunction(() => quilUi().querySelector('.quil-menu-layer').classList.contains('quil-open'),
        { timeout });
    if (shots)
        await page.screenshot({ path: `${shots}/menu.png` });
    seen.menu = await page.evaluate(() => ({
        heading: quilUi().querySelector('.quil-menu-title').textContent,
        open: quilUi().querySelector('.quil-menu-layer').classList.contains('quil-open'),
        rows: Array.from(quilUi().querySelectorAll('.quil-menu-row')).map(row => [
            row.querySelector('.quil-menu-entry-title').textContent,
            row.classList.contains('quil-selected'),
            row.classList.contains('quil-completed'),
        ]),
        percent: quilUi().querySelector('.quil-menu-percent').textContent,
    }));
    seen.errors = page.errors || [];
    seen.outside = outside;
} catch (error) {
    seen.failure = String(error);
} finally {
    await browser.close();
}
console.log(JSON.stringify(seen));
