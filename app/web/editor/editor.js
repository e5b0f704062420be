// The page's shader viewer: CodeMirror 6 with GLSL highlighting and line numbers, bundled into one file
// (build-web/run/editor.js) at build time, so that nothing is fetched when the page runs.
import {defaultKeymap} from '@codemirror/commands';
import {defaultHighlightStyle, StreamLanguage, syntaxHighlighting} from '@codemirror/language';
import {shader} from '@codemirror/legacy-modes/mode/clike';
import {EditorState} from '@codemirror/state';
import {EditorView, highlightActiveLine, keymap, lineNumbers} from '@codemirror/view';

const glsl = StreamLanguage.define(shader);

// Fills the view's box; the page's own style sheet does not reach into the shadow root.
const fillBox = EditorView.theme({
    '&': {height: '100%'},
    '.cm-scroller': {fontSize: '0.85em'},
});

// A read-only view of one shader's text in a shadow root: there CodeMirror's styles go into a constructed
// style sheet, which the page's Content-Security-Policy allows, rather than into a <style> element, which it
// does not. The text enters as text, never as markup.
function createShaderView(root, text) {
    const view = new EditorView({
        parent: root,
        root,
        state: EditorState.create({
            doc: text,
            extensions: [
                lineNumbers(),
                highlightActiveLine(),
                fillBox,
                syntaxHighlighting(defaultHighlightStyle),
                glsl,
                EditorState.readOnly.of(true),
                keymap.of(defaultKeymap),
                EditorView.contentAttributes.of({'aria-label': 'Shader source'}),
            ],
        }),
    });
    return {
        view,
        text: () => view.state.doc.toString(),
        // Brings line (1-based) to the top of the view.
        showLine(line) {
            const clamped = Math.min(Math.max(line, 1), view.state.doc.lines);
            view.dispatch({effects: EditorView.scrollIntoView(view.state.doc.line(clamped).from, {y: 'start'})});
        },
    };
}

window.BrightvaleEditor = {createShaderView};
