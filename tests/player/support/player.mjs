// Helpers for driving the player in a page.

export async function waitStep(page, order, timeout = 5000) {
    await page.waitForFunction(n => document.documentElement.dataset.quilletStep === String(n) &&
        quilUi().querySelector(`.quil-box[data-order="${n}"]`), { timeout }, order);
}

// Clicks the custom button of the shown box whose caption is `text`.
export async function clickButton(page, text) {
    const found = await page.evaluate(caption => {
        const button = Array.from(quilUi().querySelectorAll('.quil-box .quil-button'))
            .find(node => node.textContent.trim() === caption);
        if (button)
            button.click();
        return !!button;
    }, text);
    if (!found)
        throw new Error(`no button "${text}" in the shown box`);
}

export async function clickIcon(page, kind) {
    await page.evaluate(k => quilUi().querySelector(`.quil-box .quil-${k}`).click(), kind);
}

// Records what the player asks to open in new windows instead of opening them.
export async function stubWindowOpen(page) {
    await page.evaluateOnNewDocument(() => {
        window.__opened = [];
        window.open = (address) => {
            window.__opened.push(String(address));
            return null;
        };
    });
}

export function hostsOf(urls) {
    return [...new Set(urls.map(url => new URL(url).hostname))].sort();
}
