// The lesson edit in headless Chromium: see lesson_edit.mjs.
import {browserForTestFile} from './harness.mjs';
import {lessonEditTests} from './lesson_edit.mjs';

lessonEditTests(browserForTestFile());
