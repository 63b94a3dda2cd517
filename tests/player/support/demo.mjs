// The fixture demo: two captured screens with every step type.
import { button, capturedPage, makePublication, richText, step, textItem } from './fixture.mjs';
import { drawIcons } from '../../../web/player/icons/draw.mjs';

export function screenOne() {
    return capturedPage(
        '<h1 class="quilletClass1-0">Shop</h1>' +
        '<button class="quilletClass1-1" style="position:absolute;left:300px;top:200px;width:120px;height:40px">Buy</button>' +
        // Marks in their own attribute, as the capture writes them now, beside the page's own classes.
        '<input class="field" data-quillet-class="quilletClass1-2" type="text" ' +
        'style="position:absolute;left:300px;top:400px;width:200px">' +
        '<a class="away" data-quillet-class="quilletClass1-3" data-quillet-disable-link href="/away.html" ' +
        'style="position:absolute;left:40px;top:600px">Away</a>');
}

export function screenTwo() {
    return capturedPage('<h2 class="quilletClass2-0" style="margin:40px">Checkout</h2>' +
        '<div class="quilletClass2-1" style="position:absolute;left:500px;top:300px;width:200px;height:60px">Total</div>');
}

// Steps 1-3 on the first screen, 4-7 on the second; the second page's steps are written out of order
// and one step has no widget, as the player must cope with both.
export function demoProject(origin) {
    return {
        name: 'project',
        title: 'Tour',
        documentName: 'Shop tour',
        pages: [
            {
                folder: 'Screen001', html: screenOne(), rootStyle: 'background: rgb(250, 250, 250);',
                steps: [
                    step(1, 'tooltip', {
                        settings: { 'step.class.name': 'quilletClass1-1' },
                        background: { highlight: true },
                    }),
                    step(2, 'walkthrough', {
                        settings: { 'step.class.name': 'quilletClass1-2' },
                        box: { 'box.arrow.position': 'left', 'box.arrow.alignment': 'center', 'box.progressbar': true,
                            'box.progressbar.type': 'slash', 'box.progressbar.steps': 5, 'box.progressbar.current.step': 2 },
                        back: true, close: true, closeUrl: 'https://example.com/done',
                        buttons: [button('Next', 'next'), button('Jump', 'step', { 'action.step': 5 }),
                            button('Site', 'url', { 'action.url': 'https://example.com/more' }),
                            button('Bad', 'url', { 'action.url': 'javascript:alert(1)' })],
                    }),
                    step(3, 'text', {
                        box: { 'box.progressbar': true, 'box.progressbar.type': 'text', 'box.progressbar.steps': 5,
                            'box.progressbar.current.step': 2, 'box.progressbar.position': 'top' },
                        back: true,
                        buttons: [button('Next', 'next')],
                    }),
                ],
            },
            {
                folder: 'Screen002', html: screenTwo(),
                files: { 'shot.png': drawIcons()['logo.png'] },
                steps: [
                    step(5, 'lead', {
                        fields: ['Name', 'E-mail', 'Name'],
                        buttons: [button('Submit', 'submit', { 'action.url': origin + '/lead' }), button('Next', 'next')],
                    }),
                    step(4, 'video', {
                        box: { 'box.media.type': 'url', 'box.media.url': 'https://www.youtube.com/watch?v=dQw4w9WgXcQ',
                            'box.media.autoplay': true, 'box.media.loop': true, 'box.width': '300 px' },
                        texts: [],
                        back: true,
                        buttons: [button('Next', 'next')],
                    }),
                    step(6, '', {}),
                    step(7, 'walkthrough', {
                        settings: { 'step.use.image': true, 'step.image.file': 'shot.png', 'step.hotspot.x': 0.25,
                            'step.hotspot.y': 0.5, 'step.hotspot.width': 0.25, 'step.hotspot.height': 0.125 },
                        back: true,
                        buttons: [button('Done', 'next')],
                    }),
                ],
            },
        ],
    };
}

export function demoPublication(origin, options = {}) {
    return makePublication({ projects: [demoProject(origin)], ...options });
}

export { button, richText, step, textItem };
