// What the shader editor's gutter shows of the edits, read from the lines it draws.

// The drawn lines (1-based) of the view of `stage` that carry an edit mark: {edited, removedAbove}, each a
// list of line numbers; the view draws the lines in sight only.
export function drawnEditMarks(page, stage = 'fragment') {
    return page.page.evaluate((name) => {
        const view = shaderViews[name].view;
        const lineOf = (cell) => view.state.doc.lineAt(view.lineBlockAtHeight(cell.offsetTop + 1).from).number;
        const cells = [...view.dom.querySelectorAll('.cm-edits-gutter .cm-gutterElement')];
        return {
            edited: cells.filter((cell) => cell.querySelector('.cm-edited-line')).map(lineOf),
            removedAbove: cells.filter((cell) => cell.querySelector('.cm-removed-above')).map(lineOf),
        };
    }, stage);
}

// Whether line (1-based) of the view of `stage` is drawn within the view's scrolled box.
export function lineInSight(page, line, stage = 'fragment') {
    return page.page.evaluate((name, number) => {
        const view = shaderViews[name].view;
        const box = view.scrollDOM.getBoundingClientRect();
        const element = view.domAtPos(view.state.doc.line(number).from).node;
        const drawn = (element.nodeType === Node.TEXT_NODE ? element.parentElement : element).closest('.cm-line');
        if (!drawn) {
            return false;
        }
        const at = drawn.getBoundingClientRect();
        return at.height > 0 && at.top >= box.top && at.bottom <= box.bottom;
    }, stage, line);
}
