// Page side of the native notices: vornToast(msg) shows msg, as markup, at the bottom right
// for three seconds and fades it out over half a second. Defined once the body exists. The native
// side's notices arrive as the bridge event "halvik://notice", which reaches only the top
// document, and only while it may have them.
document.addEventListener('DOMContentLoaded', () => {
    // Every notice sits at the same spot on a translucent box, so one drawn over another leaves
    // both texts showing through: a new notice takes the place of those still on screen.
    const showing = new Set();
    window.vornToast = (msg) => {
        for (const earlier of showing) earlier.dismiss();
        const toast = document.createElement('div');
        toast.innerHTML = msg;
        toast.setAttribute(
            'style',
            'max-width:60%;min-width: 80px;padding:0 12px;height: 32px;color: rgb(255, 255, 255);line-height: 32px;text-align: center;border-radius: 8px;position: fixed; bottom:24px;right: 28px;z-index: 999999;background: rgba(0, 0, 0,.8);font-size: 13px;');
        document.body.appendChild(toast);
        let timer;
        const shown = {
            dismiss: () => {
                clearTimeout(timer);
                showing.delete(shown);
                toast.remove();
            },
        };
        showing.add(shown);
        timer = setTimeout(() => {
            const fadeSeconds = 0.5;
            toast.style.transition =
                `transform ${fadeSeconds}s ease-in, opacity ${fadeSeconds}s ease-in`;
            toast.style.opacity = '0';
            timer = setTimeout(shown.dismiss, fadeSeconds * 1000);
        }, 3000);
    };
    const bridge = window.__HALVIK__;
    if (bridge) bridge.event.listen('halvik://notice', (notice) => window.vornToast(notice.payload));
});
