// The page's shader editor: CodeMirror 6 with GLSL highlighting and line numbers, bundled into one file
// (build-web/run/editor.js) at build time, so that nothing is fetched when the page runs.
import {defaultKeymap, history, historyKeymap, indentWithTab} from '@codemirror/commands';
import {defaultHighlightStyle, StreamLanguage, syntaxHighlighting} from '@codemirror/language';
import {shader} from '@codemirror/legacy-modes/mode/clike';
import {highlightSelectionMatches, search, searchKeymap} from '@codemirror/search';
import {EditorState, StateEffect, StateField} from '@codemirror/state';
import {Decoration, EditorView, highlightActiveLine, keymap, lineNumbers} from '@codemirror/view';

const glsl = StreamLanguage.define(shader);

// Fills the view's box (the page's own style sheet does not reach into the shadow root), and marks the lines
// that the last build reported errors at.
const viewTheme = EditorView.theme({
    '&': {height: '100%'},
    '.cm-scroller': {fontSize: '0.85em'},
    '.cm-build-error': {backgroundColor: '#fbd5d5'},
});

// The lines of the last build's errors, as line decorations; replaced as a whole, cleared by an edit.
const setErrors = StateEffect.define();
const errorLines = StateField.define({
    create: () => Decoration.none,
    update(lines, transaction) {
        for (const effect of transaction.effects) {
            if (effect.is(setErrors)) {
                return effect.value;
            }
        }
        return transaction.docChanged ? Decoration.none : lines;
    },
    provide: (field) => EditorView.decorations.from(field),
});

// An editable view of one shader's text in a box of its own in a shadow root: there CodeMirror's styles go
// into a constructed style sheet, which the page's Content-Security-Policy allows, rather than into a <style>
// element, which it does not. The text enters as text, never as markup. onApply runs on Ctrl+Enter
// (Cmd+Enter), onChange after every edit. Tab indents; Escape then Tab moves the focus on, as CodeMirror has it.
function createShaderView(root, text, onApply, onChange = () => {}) {
    const box = document.createElement('div');
    box.style.height = '100%';
    root.append(box);
    const view = new EditorView({
        parent: box,
        root,
        state: EditorState.create({
            doc: text,
            extensions: [
                lineNumbers(),
                highlightActiveLine(),
                history(),
                viewTheme,
                syntaxHighlighting(defaultHighlightStyle),
                glsl,
                errorLines,
                // Ctrl+F finds and replaces in the text, in a panel at the view's top.
                search({top: true}),
                highlightSelectionMatches(),
                keymap.of([{key: 'Mod-Enter', run: () => {
                    onApply();
                    return true;
                }}, indentWithTab, ...searchKeymap, ...historyKeymap, ...defaultKeymap]),
                // The text takes the focus in the Tab order, as a contenteditable does; said as a tabindex,
                // so that tools that look for a focusable element in the view's scroller find it.
                EditorView.contentAttributes.of({'aria-label': 'Shader source', tabindex: '0'}),
                EditorView.updateListener.of((update) => update.docChanged && onChange()),
            ],
        }),
    });
    return {
        view,
        // Shown or not: the box is hidden, since CodeMirror's own style sets the view's display.
        setShown(shown) {
            box.hidden = !shown;
            view.dom.hidden = !shown;
        },
        text: () => view.state.doc.toString(),
        setText(newText) {
            view.dispatch({changes: {from: 0, to: view.state.doc.length, insert: newText}});
        },
        // Brings line (1-based) to the top of the view, scrolling the view alone: the page stays where the
        // learner has it (EditorView.scrollIntoView would scroll the page to the view as well).
        showLine(line) {
            const clamped = Math.min(Math.max(line, 1), view.state.doc.lines);
            view.scrollDOM.scrollTop = view.lineBlockAt(view.state.doc.line(clamped).from).top;
        },
        // errors: [{line, message}], line 1-based; lines outside the text are left out.
        markErrors(errors) {
            const lines = [...new Set(errors.map((error) => error.line))]
                .filter((line) => line >= 1 && line <= view.state.doc.lines).sort((a, b) => a - b);
            const decorations = lines.map((line) => {
                const message = errors.filter((error) => error.line === line).map((error) => error.message)
                    .join('\n');
                return Decoration.line({attributes: {class: 'cm-build-error', title: message}})
                    .range(view.state.doc.line(line).from);
            });
            view.dispatch({effects: setErrors.of(Decoration.set(decorations))});
        },
    };
}

window.BrightvaleEditor = {createShaderView};
