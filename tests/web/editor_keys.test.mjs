// The editor from the keyboard alone in headful Chromium, with real X keys: see editor_keys.mjs.
import {editorKeyTests} from './editor_keys.mjs';
import {headfulBrowserForTestFile} from './real_input.mjs';

editorKeyTests(headfulBrowserForTestFile());
