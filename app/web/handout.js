// The handout: every rendering type with its equation, what it reads, its gallery pictures and the lab's
// questions about it, from rendering_types.json and lab_steps.json.
'use strict';

const handoutStatus = document.getElementById('handout-status');

function sayHandout(text, failure) {
    handoutStatus.textContent = text;
    handoutStatus.classList.toggle('failure', failure);
}

// An element of the given tag whose text turns each backquoted part into code; everything enters as text.
function withCode(tag, text, label) {
    const element = document.createElement(tag);
    if (label) {
        element.append(Object.assign(document.createElement('span'), {className: 'label', textContent: label}), ' ');
    }
    String(text ?? '').split('`').forEach((part, index) => {
        element.append(index % 2 === 0 ? part : Object.assign(document.createElement('code'), {textContent: part}));
    });
    return element;
}

// The gallery's picture beside the handout: the build copies docs/gallery/ into gallery/.
function picture(path, caption, name) {
    const figure = document.createElement('figure');
    const image = document.createElement('img');
    image.src = 'gallery/' + String(path ?? '').split('/').pop();
    image.alt = `${name}, drawn on ${caption}`;
    figure.append(image, Object.assign(document.createElement('figcaption'), {textContent: caption}));
    return figure;
}

// The steps that ask about a type: those showing it, in the split view's right half too.
function questionsOf(type, steps) {
    return steps.map((step, index) => ({step, number: index + 1}))
        .filter(({step}) => step?.state?.type === type ||
                            (step?.state?.split?.on && step.state.split.rightType === type));
}

function typeBlock(entry, steps) {
    const block = document.createElement('section');
    block.className = 'type';
    block.id = `type-${entry.type}`;
    const name = `Type ${entry.type}: ${entry.name}`;
    block.append(Object.assign(document.createElement('h2'), {textContent: name}),
                 withCode('p', entry.shows),
                 withCode('p', entry.equation, 'Equation:'),
                 withCode('p', entry.reads, 'Reads:'));
    const pictures = document.createElement('div');
    pictures.className = 'pictures';
    pictures.append(picture(entry.squares, 'squares', name), picture(entry.cubes, 'cubes', name));
    block.append(pictures, Object.assign(document.createElement('h3'), {textContent: 'Questions'}));
    const asked = questionsOf(entry.type, steps);
    if (asked.length === 0) {
        block.append(withCode('p', 'No step of the lab asks about this type.'));
    } else {
        const list = document.createElement('ol');
        list.className = 'questions';
        list.append(...asked.map(({step, number}) => withCode('li', step.question, `Step ${number}, ${step.title}.`)));
        block.append(list);
    }
    return block;
}

function readJson(file) {
    return fetch(file).then((response) => {
        if (!response.ok) {
            throw new Error(`${file}: ${response.status} ${response.statusText}`);
        }
        return response.json();
    });
}

// The steps are optional: without them the handout still lists every type.
Promise.all([readJson('rendering_types.json'),
             readJson('lab_steps.json').catch((error) => ({steps: [], error}))]).then(async ([types, lab]) => {
    if (!Array.isArray(types)) {
        throw new Error('rendering_types.json holds no list of types');
    }
    const steps = Array.isArray(lab?.steps) ? lab.steps : [];
    const container = document.getElementById('handout-types');
    container.replaceChildren(...types.filter((entry) => Number.isInteger(entry?.type))
        .map((entry) => typeBlock(entry, steps)));
    // Printed only once every picture has arrived or failed; a missing one prints its description.
    const images = [...container.querySelectorAll('img')];
    const missing = (await Promise.all(images.map((image) => image.decode().then(() => null, () => image))))
        .filter((image) => image !== null);
    const notes = [];
    if (lab.error) {
        notes.push(`the lab's questions could not be read (${lab.error.message})`);
    }
    if (missing.length > 0) {
        notes.push(`${missing.length} of the pictures are missing (${missing[0].getAttribute('src')} first)`);
    }
    sayHandout(notes.length === 0 ? `${types.length} rendering types, ready to print.`
                                   : `The handout lacks something: ${notes.join('; ')}.`, notes.length > 0);
    document.body.dataset.ready = 'true';
}).catch((error) => {
    sayHandout(`The handout could not be made (${error.message}).`, true);
    document.body.dataset.ready = 'true';
});

document.getElementById('print').addEventListener('click', () => window.print());
