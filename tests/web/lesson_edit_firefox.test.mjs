// The lesson edit in headful Firefox ESR: see lesson_edit.mjs.
import {lessonEditTests} from './lesson_edit.mjs';
import {headfulBrowserForTestFile} from './real_input.mjs';

lessonEditTests(headfulBrowserForTestFile('firefox'), 'Firefox: ');
