// Runs first: tells the style sheet that scripts run, and keeps an error of the player from going
// unnoticed in the visitor's console without breaking the publisher's page.
document.documentElement.classList.add('quillet-player');
window.addEventListener('unhandledrejection', (event) => {
    console.error('Quillet player:', event.reason);
});
