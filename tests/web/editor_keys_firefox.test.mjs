// The editor from the keyboard alone in headful Firefox ESR, with real X keys: see editor_keys.mjs.
import {editorKeyTests} from './editor_keys.mjs';
import {headfulBrowserForTestFile} from './real_input.mjs';

editorKeyTests(headfulBrowserForTestFile('firefox'), 'Firefox: ');
