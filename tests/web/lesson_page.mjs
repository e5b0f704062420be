// A test page as a lesson uses it: the scene at the gallery's moment (0.6 s), the page at a screen's size,
// running, with the pointer free for the page's controls.
export async function lessonPage(browser, viewport) {
    const page = await browser.openPage({clock: 0.6});
    await Promise.all([page.page.setViewport(viewport), page.waitUntilRunning()]);
    await page.releasePointer();
    return page;
}
