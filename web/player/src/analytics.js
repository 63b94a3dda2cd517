// Google Analytics events of the published demo, sent only when the document names an analytics id.

import { createElement, headElement } from './own-document.js';

const tagAddress = 'https://www.googletagmanager.com/gtag/js?id=';

export function createAnalytics(id, currentUrl) {
    const trackingId = typeof id === 'string' ? id.trim() : '';
    if (!trackingId || !/^[A-Za-z0-9-]+$/.test(trackingId))
        return { enabled: false, send() {} };
    window.dataLayer = window.dataLayer || [];
    window.gtag = window.gtag || function gtag() {
        window.dataLayer.push(arguments);
    };
    const script = createElement('script');
    script.async = true;
    script.src = tagAddress + encodeURIComponent(trackingId);
    headElement().append(script);
    window.gtag('js', new Date());
    window.gtag('config', trackingId);
    return {
        enabled: true,
        send(name, label, value) {
            const parameters = { url: currentUrl() };
            if (label !== undefined)
                parameters.event_label = label;
            if (value !== undefined)
                parameters.event_value = value;
            window.gtag('event', name, parameters);
        },
    };
}
