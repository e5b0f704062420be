// The page's shader editor: CodeMirror 6 with GLSL highlighting and line numbers, bundled into one file
// (build-web/run/editor.js) at build time, so that nothing is fetched when the page runs.
import {defaultKeymap, history, historyKeymap, indentLess, indentMore} from '@codemirror/commands';
import {defaultHighlightStyle, StreamLanguage, syntaxHighlighting} from '@codemirror/language';
import {shader} from '@codemirror/legacy-modes/mode/clike';
import {closeSearchPanel, highlightSelectionMatches, search, searchKeymap, searchPanelOpen} from '@codemirror/search';
import {EditorSelection, EditorState, Prec, RangeSet, StateEffect, StateField} from '@codemirror/state';
import {Decoration, EditorView, gutter, GutterMarker, highlightActiveLine, keymap, lineNumbers} from '@codemirror/view';

const glsl = StreamLanguage.define(shader);

// Fills the view's box (the page's own style sheet does not reach into the shadow root), and marks the lines
// that the last build reported errors at.
const viewTheme = EditorView.theme({
    '&': {height: '100%'},
    '.cm-scroller': {fontSize: '0.85em'},
    '.cm-build-error': {backgroundColor: '#fbd5d5'},
    '.cm-edits-gutter': {width: '0.5em'},
    '.cm-edited-line, .cm-removed-above': {display: 'block', height: '100%'},
    '.cm-edited-line': {backgroundColor: '#2f6fb3'},
    '.cm-removed-above': {borderTop: '0.3em solid #b3402f'},
});

// A field of marks that its effect replaces as a whole; `changed` says what a transaction without it makes of
// them.
function replacedByEffect(effect, changed, provide) {
    return StateField.define({
        create: () => RangeSet.empty,
        update(marks, transaction) {
            const replacing = transaction.effects.find((each) => each.is(effect));
            return replacing ? replacing.value : changed(marks, transaction);
        },
        provide,
    });
}

// The lines of the last build's errors, as line decorations; cleared by an edit.
const setErrors = StateEffect.define();
const errorLines = replacedByEffect(setErrors,
                                    (lines, transaction) => (transaction.docChanged ? Decoration.none : lines),
                                    (field) => EditorView.decorations.from(field));

// The lines that differ from the shipped text, marked in a gutter of their own: a bar beside each edited or
// added line, a rule above a line where shipped lines were removed. Replaced as a whole by the page, which
// knows the shipped text.
class EditedLine extends GutterMarker {
    constructor(removedAbove) {
        super();
        this.removedAbove = removedAbove;
    }
    eq(other) {
        return other.removedAbove === this.removedAbove;
    }
    toDOM() {
        const mark = document.createElement('span');
        mark.className = this.removedAbove ? 'cm-removed-above' : 'cm-edited-line';
        mark.title = this.removedAbove ? 'shipped lines removed above' : 'edited: not as shipped';
        return mark;
    }
}
const editedMark = new EditedLine(false);
const removedMark = new EditedLine(true);
const setEdited = StateEffect.define();
const editedLines = replacedByEffect(setEdited, (marks, transaction) => marks.map(transaction.changes));
const editsGutter = gutter({
    class: 'cm-edits-gutter',
    markers: (view) => view.state.field(editedLines),
});

// Tab moves the focus on, as it does everywhere on the page, until the learner presses a key in the text;
// from then on it indents, until Escape or the focus leaves. Ctrl+] and Ctrl+[ indent at any time.
const engagingKeys = (event) => !['Tab', 'Escape', 'Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock']
    .includes(event.key);
function tabKeys(engaged) {
    const whenEngaged = (command) => (view) => engaged.on && command(view);
    return [
        Prec.highest(keymap.of([
            // One Escape leaves the text whatever it is in: the search panel closed, the selection collapsed,
            // and Tab moving the focus on again.
            {key: 'Escape', run: (view) => {
                engaged.on = false;
                if (searchPanelOpen(view.state)) {
                    closeSearchPanel(view);
                }
                const head = view.state.selection.main.head;
                if (!view.state.selection.main.empty || view.state.selection.ranges.length > 1) {
                    view.dispatch({selection: EditorSelection.cursor(head)});
                }
                return true;
            }},
            {key: 'Tab', run: whenEngaged(indentMore), shift: whenEngaged(indentLess)},
        ])),
        // An observer sees every key, also those a key binding takes.
        EditorView.domEventObservers({keydown(event) {
            if (engagingKeys(event)) {
                engaged.on = true;
            }
        }}),
        EditorView.updateListener.of((update) => {
            if (update.focusChanged) {
                engaged.on = false;
            }
        }),
    ];
}

// An editable view of one shader's text in a box of its own in a shadow root: there CodeMirror's styles go
// into a constructed style sheet, which the page's Content-Security-Policy allows, rather than into a <style>
// element, which it does not. The text enters as text, never as markup. onApply runs on Ctrl+Enter
// (Cmd+Enter), onChange after every edit.
function createShaderView(root, text, onApply, onChange = () => {}) {
    const engaged = {on: false};
    const box = document.createElement('div');
    box.style.height = '100%';
    root.append(box);
    const view = new EditorView({
        parent: box,
        root,
        state: EditorState.create({
            doc: text,
            extensions: [
                editsGutter,
                editedLines,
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
                tabKeys(engaged),
                keymap.of([{key: 'Mod-Enter', run: () => {
                    onApply();
                    return true;
                }}, ...searchKeymap, ...historyKeymap, ...defaultKeymap]),
                // An explicit tabindex tells accessibility checkers what the browser does anyway: the text, which
                // the scroller holds, is reached by Tab.
                EditorView.contentAttributes.of({'aria-label': 'Shader source', 'tabindex': '0'}),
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
        // Brings line (1-based) to the top of the view, or with `context` lines above it, scrolling the view
        // alone: the page stays where the learner has it (EditorView.scrollIntoView would scroll the page to
        // the view as well).
        showLine(line, context = 0) {
            const clamped = Math.min(Math.max(line - context, 1), view.state.doc.lines);
            view.scrollDOM.scrollTop = view.lineBlockAt(view.state.doc.line(clamped).from).top;
        },
        // edits: [{line, removedAbove}], line 1-based, in order; lines outside the text are left out.
        markEdits(edits) {
            const marks = edits.filter((edit) => edit.line >= 1 && edit.line <= view.state.doc.lines)
                .map((edit) => (edit.removedAbove ? removedMark : editedMark)
                    .range(view.state.doc.line(edit.line).from));
            view.dispatch({effects: setEdited.of(RangeSet.of(marks, true))});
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
