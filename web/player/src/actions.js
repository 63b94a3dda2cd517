// What a step's buttons do: move through the steps, open the menu, open an address, close the demo
// or send the lead form.
import { get } from './values.js';
import { followableUrl } from './box.js';
import { formBody, isFollowableAddress } from './addresses.js';
import { nextStepIndex, previousStepIndex, stepIndexByOrder } from './steps.js';

export const productSite = 'https://quillet.app';

// Answers a button of the current step (a custom button, a fixed icon, the element or the pulse).
export async function runAction(player, button) {
    const { steps, index } = player;
    const step = steps[index];
    if (!step)
        return;
    const action = String(get(button, 'action.click', 'next') || 'next');
    switch (action) {
    case 'previous': {
        const target = previousStepIndex(steps, index);
        if (target >= 0)
            await player.goTo(target);
        break;
    }
    case 'menu':
        player.rememberInput();
        player.openMenu();
        break;
    case 'url': {
        const address = followableUrl(button);
        if (!address)
            break;
        player.tracking.send('Button Click', 'Open URL', address);
        window.open(address, '_blank', 'noopener');
        break;
    }
    case 'step': {
        const target = stepIndexByOrder(steps, get(button, 'action.step', -1));
        if (target < 0)
            break;
        await player.goTo(steps[target].widget ? target : nextStepIndex(steps, target));
        break;
    }
    case 'complete': {
        player.tracking.sendClose();
        player.rememberInput();
        const address = String(get(button, 'action.url', '') || '').trim();
        if (!address)
            window.location.assign(productSite);
        else if (isFollowableAddress(address))
            window.location.assign(address);
        break;
    }
    case 'submit':
        // Only a lead form is sent (the publication's policy and Publish's warning count no other): a
        // step whose type changed from lead keeps its button, which does nothing then.
        if (step.widget === 'lead')
            await submitLead(step, button, player.stepView.boxLayer.querySelector('.quil-form'), player.tracking);
        break;
    default: {
        const target = nextStepIndex(steps, index);
        if (target >= 0)
            await player.goTo(target);
    }
    }
}

async function submitLead(step, button, form, tracking) {
    const submit = (Array.isArray(step.action['custom.buttons']) ? step.action['custom.buttons'] : [])
        .find(b => b && b['action.click'] === 'submit') || button;
    const address = String(get(submit, 'action.url', '') || '').trim();
    const fields = form ? Array.from(form.querySelectorAll('input.quil-field')).map(i => [i.name, i.value]) : [];
    let sent = false;
    if (/^https?:/i.test(address) && isFollowableAddress(address)) {
        try {
            const reply = await fetch(address, {
                method: 'POST',
                headers: { 'Content-Type': 'application/x-www-form-urlencoded;charset=UTF-8' },
                body: formBody(fields),
            });
            JSON.parse(await reply.text());
            sent = reply.ok;
        } catch {
            sent = false;
        }
    }
    window.alert(sent ? 'Details Sent Successfully' : 'Error in Sending Details');
    tracking.send('Submit', address, 'Step ' + step.order);
}
