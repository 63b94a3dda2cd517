// What the demo records: analytics events when the document names an analytics id, and which of a
// group's projects the visitor has seen to the end, kept in the browser for the next visit.
import { createAnalytics } from './analytics.js';
import { createStore } from './storage.js';

export class Tracking {
    constructor({ analyticsId, siteAddress, currentUrl }) {
        this.analytics = createAnalytics(analyticsId, currentUrl);
        this.store = createStore(siteAddress);
        this.closeSent = false;
    }

    send(name, label, value) {
        this.analytics.send(name, label, value);
    }

    // The close event goes out once per visit, however often the demo is closed.
    sendClose() {
        if (this.closeSent)
            return;
        this.closeSent = true;
        this.send('Button Click', 'Clolse App');
    }

    // Per project of the menu, whether an earlier visit saw it to the end.
    completedProjects(projects) {
        const stored = this.store.get('completed');
        return projects.map(entry => Array.isArray(stored) && stored.includes(String(entry.name)));
    }

    saveCompleted(projects, completed) {
        this.store.set('completed', projects.filter((_, i) => completed[i]).map(entry => String(entry.name)));
    }
}
