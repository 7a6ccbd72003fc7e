// The page's script editor: a text view that lays out only the lines in
// view, so that a script of hundreds of thousands of lines is edited as a
// short one is; the step words and command words coloured, the lines'
// numbers and marks in the gutter, and the words completed as they are
// typed. Bundled by build.mjs into the page as window.quillmarkEditor.
import {autocompletion, acceptCompletion} from '@codemirror/autocomplete';
import {defaultKeymap, history, historyKeymap} from '@codemirror/commands';
import {search, searchKeymap} from '@codemirror/search';
import {EditorSelection, EditorState, Prec, RangeSet, RangeSetBuilder, RangeValue, StateEffect, StateField}
  from '@codemirror/state';
import {Decoration, EditorView, GutterMarker, ViewPlugin, gutter, keymap} from '@codemirror/view';

// A line's mark: {mark: 'warned' | 'failed', remarks: [text]}, held at the
// start of its line so that it moves with the line as the text is edited.
class Mark extends RangeValue {
  constructor(mark) {
    super();
    this.mark = mark;
  }
  eq(other) {
    return other.mark === this.mark;
  }
}
const setMarks = StateEffect.define();
const marksField = StateField.define({
  create: () => RangeSet.empty,
  update(marks, tr) {
    for (const effect of tr.effects) if (effect.is(setMarks)) return effect.value;
    return tr.docChanged ? marks.map(tr.changes) : marks;
  },
});
function markAt(state, from) {
  let found = null;
  state.field(marksField).between(from, from, (at, to, value) => {
    if (at !== from) return undefined;
    found = value.mark;
    return false;
  });
  return found;
}

// F8 and Shift+F8: the caret to the next (or previous) line with a mark,
// round from the end to the start; the page then tells its remarks.
function toMark(forward) {
  return (view) => {
    const starts = [];
    view.state.field(marksField).between(0, view.state.doc.length, (from) => {
      starts.push(from);
    });
    if (starts.length === 0) return false;
    const line = view.state.doc.lineAt(view.state.selection.main.head);
    const to = forward ? starts.find((from) => from > line.from) ?? starts[0]
      : starts.findLast((from) => from < line.from) ?? starts.at(-1);
    view.dispatch({selection: {anchor: to}, scrollIntoView: true});
    return true;
  };
}

// The gutter's entry for a line: its number, and its mark where it has one,
// with the mark's remarks on hover.
class LineNumber extends GutterMarker {
  constructor(number, mark) {
    super();
    this.number = number;
    this.mark = mark;
  }
  eq(other) {
    return other.number === this.number && other.mark === this.mark;
  }
  toDOM() {
    const node = document.createElement('div');
    node.textContent = String(this.number);
    if (this.mark !== null) {
      node.className = `mark ${this.mark.mark}`;
      node.dataset.line = String(this.number);
      node.title = this.mark.remarks.join('\n');
    }
    return node;
  }
}
const widest = (lines) => new LineNumber(Number('9'.repeat(String(lines).length)), null);
const lineGutter = gutter({
  class: 'line-numbers',
  lineMarker: (view, line) => new LineNumber(view.state.doc.lineAt(line.from).number, markAt(view.state, line.from)),
  lineMarkerChange: (update) => update.transactions.some((tr) => tr.effects.some((e) => e.is(setMarks))),
  initialSpacer: (view) => widest(view.state.doc.lines),
  updateSpacer: (spacer, update) =>
    String(spacer.number).length === String(update.state.doc.lines).length ? spacer : widest(update.state.doc.lines),
});

// The word that starts a step and, after 'comment', a command's name,
// coloured where they are the tables' words: in the lines in view only.
const stepMark = Decoration.mark({class: 'step-word'});
const commandMark = Decoration.mark({class: 'command-word'});
function colouring(stepWords, commandWords) {
  const colour = (view) => {
    const marks = new RangeSetBuilder();
    for (const {from, to} of view.visibleRanges) {
      for (let at = from; at <= to;) {
        const line = view.state.doc.lineAt(at);
        const m = /^([ \t]*)([^ \t]*)([ \t]*)([^ \t:]*)/.exec(line.text);
        if (stepWords.has(m[2])) {
          const word = line.from + m[1].length;
          marks.add(word, word + m[2].length, stepMark);
          if (m[2] === 'comment' && m[3] !== '' && commandWords.has(m[4])) {
            const command = word + m[2].length + m[3].length;
            marks.add(command, command + m[4].length, commandMark);
          }
        }
        at = line.to + 1;
      }
    }
    return marks.finish();
  };
  return ViewPlugin.fromClass(class {
    constructor(view) {
      this.decorations = colour(view);
    }
    update(update) {
      if (update.docChanged || update.viewportChanged) this.decorations = colour(update.view);
    }
  }, {decorations: (plugin) => plugin.decorations});
}

// The words that complete the one typed before the caret: a step's word at
// the start of a line, a command's name after 'comment'; none inside a word.
function completing(stepWords, commandWords) {
  return (context) => {
    const {state, pos} = context;
    if (!state.selection.main.empty) return null;
    const line = state.doc.lineAt(pos);
    const after = line.text[pos - line.from];
    if (after !== undefined && !/[ \t:]/.test(after)) return null;
    const before = line.text.slice(0, pos - line.from);
    let words = stepWords;
    let m = /^[ \t]*([A-Za-z_]+)$/.exec(before);
    if (m === null) {
      words = commandWords;
      m = /^[ \t]*comment[ \t]+([A-Za-z_]+)$/.exec(before);
    }
    if (m === null) return null;
    const options = [...words].filter((word) => word.startsWith(m[1]) && word !== m[1]).map((label) => ({label}));
    return options.length === 0 ? null : {from: pos - m[1].length, options, filter: false};
  };
}

// parent: the element the editor goes in; words: the program's step words
// and command names; attributes: the editing area's own (its id, label and
// description); onEdit: called after each edit by the author; onCaret: after
// the caret moved or the editor took the focus; onRun: Ctrl+Enter.
window.quillmarkEditor = ({parent, words, attributes, onEdit, onCaret, onRun}) => {
  const stepWords = new Set(words.steps);
  const commandWords = new Set(words.commands);
  const extensions = [
    // Ctrl+Enter rehearses; Tab takes the word chosen while the list is
    // open, and otherwise leaves the editor, as in any text box.
    Prec.highest(keymap.of([
      {key: 'Mod-Enter', run: () => (onRun(), true)},
      {key: 'Tab', run: acceptCompletion},
    ])),
    history(),
    // Find and replace (Ctrl+F), the next and previous found (F3, Shift+F3),
    // go to line (Ctrl+Alt+G), and the next and previous remark (F8, Shift+F8).
    search({top: true}),
    keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap,
      {key: 'F8', run: toMark(true)}, {key: 'Shift-F8', run: toMark(false)}]),
    autocompletion({override: [completing(stepWords, commandWords)], icons: false}),
    marksField,
    lineGutter,
    colouring(stepWords, commandWords),
    // A tab index of its own, as well as being editable, so that a check
    // that the editor's scrolling area is reached by keyboard finds it.
    EditorView.contentAttributes.of({tabindex: '0', spellcheck: 'false', autocapitalize: 'off', autocorrect: 'off',
      ...attributes}),
    EditorView.updateListener.of((update) => {
      if (update.docChanged) onEdit();
      if (update.docChanged || update.selectionSet || (update.focusChanged && update.view.hasFocus)) onCaret();
    }),
  ];
  // The view is made with the first text loaded, which the page does as it
  // starts: made empty and then given it, it would be laid out twice.
  let made = null;
  const viewOf = () => (made ??= new EditorView({parent, state: EditorState.create({extensions})}));
  const lineOf = (number) => viewOf().state.doc.line(Math.max(1, Math.min(number, viewOf().state.doc.lines)));
  return {
    text: () => viewOf().state.doc.toString(),
    // A text loaded (a file, an example): a new start, with nothing to undo.
    load(text) {
      const state = EditorState.create({doc: text, extensions});
      if (made === null) {
        made = new EditorView({parent, state});
        return;
      }
      made.setState(state);
      made.scrollDOM.scrollTop = 0;
      made.scrollDOM.scrollLeft = 0;
    },
    // The whole text replaced as the author's paste is, which undo takes back.
    paste(text) {
      const view = viewOf();
      const insert = view.state.toText(text);
      view.dispatch({changes: {from: 0, to: view.state.doc.length, insert}, selection: {anchor: insert.length},
        userEvent: 'input.paste', scrollIntoView: true});
    },
    selection: () => [viewOf().state.selection.main.from, viewOf().state.selection.main.to],
    // The caret put at an offset of the text, in the focused editor.
    select(offset) {
      const view = viewOf();
      view.focus();
      view.dispatch({selection: {anchor: offset}, scrollIntoView: true});
    },
    caretLine: () => viewOf().state.doc.lineAt(viewOf().state.selection.main.head).number,
    // marks: line number -> {mark, remarks}.
    setMarks(marks) {
      const view = viewOf();
      const doc = view.state.doc;
      const builder = new RangeSetBuilder();
      for (const line of [...marks.keys()].filter((n) => n >= 1 && n <= doc.lines).sort((a, b) => a - b)) {
        const from = doc.line(line).from;
        builder.add(from, from, new Mark(marks.get(line)));
      }
      view.dispatch({effects: setMarks.of(builder.finish())});
    },
    lineMark(number) {
      const {state} = viewOf();
      return number <= state.doc.lines ? markAt(state, state.doc.line(number).from) : null;
    },
    goToLine(number) {
      const view = viewOf();
      const line = lineOf(number);
      view.focus();
      view.dispatch({
        selection: EditorSelection.range(line.from, line.to),
        effects: EditorView.scrollIntoView(line.from, {y: 'start', yMargin: 54}),
      });
    },
  };
};
