// The panel of the machine's views beside the screen: a box for each view, several open at once, each
// drawn as the program hands it over (a picture, or a text: the chip's, the tracker's with the row
// heard marked and kept in sight), and the palette's entry under the pointer named. Closed, it asks
// the program for nothing, so the run draws nothing extra.
import * as program from './program.js';

// The program's picture, RGB, as a canvas takes it: RGBA, opaque.
export function rgbaOf(rgb, width, height) {
  const rgba = new Uint8ClampedArray(width * height * 4);
  for (let i = 0, j = 0; j < rgba.length; i += 3, j += 4) {
    rgba[j] = rgb[i];
    rgba[j + 1] = rgb[i + 1];
    rgba[j + 2] = rgb[i + 2];
    rgba[j + 3] = 255;
  }
  return rgba;
}

// The tracker's text around the row heard, which the program marks with "> " at its start: the text
// before it, the row, the text after (the row '' when none is heard yet).
export function splitHeard(text) {
  const at = text.startsWith('> ') ? 0 : text.indexOf('\n> ') + 1;
  if (at === 0 && !text.startsWith('> ')) return [text, '', ''];
  const end = text.indexOf('\n', at);
  const row = end < 0 ? text.slice(at) : text.slice(at, end + 1);
  return [text.slice(0, at), row, text.slice(at + row.length)];
}

// The view a key opens: 1 for the first, in the program's order.
export const keyOfView = (names, name) => String(names.indexOf(name) + 1);

export function createViews($, state) {
  const panel = $('views');
  const button = $('views-button');
  let names = null;  // the program's, once it has loaded
  let open = [];
  let reopen = [];  // what the panel showed when it was closed
  const boxes = new Map();
  state.views = { panel: false, open, pictures: {}, texts: {}, pointed: '' };

  function box(name) {
    if (!boxes.has(name)) {
      const section = document.createElement('section');
      section.className = 'view';
      section.dataset.view = name;
      section.hidden = true;
      const heading = document.createElement('h2');
      heading.textContent = `${keyOfView(names, name)} ${name}`;
      section.append(heading);
      $('view-list').append(section);
      boxes.set(name, { section, canvas: null, caption: null, pre: null });
    }
    return boxes.get(name);
  }

  function showPanel(on) {
    panel.hidden = !on;
    state.views.panel = on;
    document.body.classList.toggle('views-open', on);
    button.setAttribute('aria-pressed', String(on));
  }

  function build() {
    if (names) return true;
    names = program.viewNames() ?? null;
    if (!names) return false;
    const choice = $('view-choice');
    for (const [i, name] of names.entries()) {
      const label = document.createElement('label');
      const check = document.createElement('input');
      check.type = 'checkbox';
      check.dataset.view = name;
      check.addEventListener('change', () => program.toggleView(i));
      label.append(check, ` ${name} (${i + 1})`);
      choice.append(label);
      box(name);
    }
    return true;
  }

  // The pointer over the palette names the entry under it; the program says it again with each
  // palette it hands over, as the entry's colour changes under a still pointer.
  function point(e, canvas, caption) {
    const r = canvas.getBoundingClientRect();
    const text = program.pointAtView(e.clientX - r.left, e.clientY - r.top, r.width, r.height) ?? '';
    caption.textContent = text || 'point at an entry to name it';
    state.views.pointed = text;
  }

  function picture(name, rgb, width, height, caption, present) {
    const b = box(name);
    if (!b.canvas) {
      b.canvas = document.createElement('canvas');
      b.caption = document.createElement('p');
      b.caption.className = 'caption';
      b.section.append(b.canvas, b.caption);
      if (name === 'palette') {
        b.canvas.addEventListener('pointermove', (e) => point(e, b.canvas, b.caption));
        b.canvas.addEventListener('pointerleave', (e) => point({ clientX: -1e6, clientY: -1e6 }, b.canvas, b.caption));
      }
    }
    if (b.canvas.width !== width || b.canvas.height !== height) {
      b.canvas.width = width;
      b.canvas.height = height;
    }
    b.canvas.getContext('2d').putImageData(new ImageData(rgbaOf(rgb, width, height), width, height), 0, 0);
    b.caption.textContent = caption || (name === 'palette' ? 'point at an entry to name it' : '');
    b.canvas.setAttribute('aria-label', caption ? `${name}: ${caption}` : name);
    const seen = state.views.pictures[name];
    state.views.pictures[name] = { width, height, caption, present, drawn: (seen?.drawn ?? 0) + 1 };
    if (name === 'palette') state.views.pointed = caption;
  }

  function text(name, body) {
    const b = box(name);
    if (!b.pre) {
      b.pre = document.createElement('pre');
      b.section.append(b.pre);
    }
    state.views.texts[name] = body;
    if (name !== 'tracker') {
      b.pre.textContent = body;
      return;
    }
    const [before, row, after] = splitHeard(body);
    const mark = document.createElement('mark');
    mark.textContent = row;
    b.pre.replaceChildren(before, mark, after);
    // The row heard in the middle of the box, as far as the song lets it be.
    if (row) b.pre.scrollTop = mark.offsetTop - (b.pre.clientHeight - mark.offsetHeight) / 2;
  }

  // The program says which are open: after a key, a box ticked, or the panel's button.
  function opened(list) {
    if (!build()) return;
    open = list ? list.split(' ') : [];
    state.views.open = open;
    for (const check of $('view-choice').querySelectorAll('input')) check.checked = open.includes(check.dataset.view);
    for (const name of names) box(name).section.hidden = !open.includes(name);
    if (open.length && panel.hidden) showPanel(true);
  }

  // Closing the panel closes its views; opening it gives back those it had, or the palette.
  button.addEventListener('click', () => {
    if (!build()) return;
    if (!panel.hidden) {
      reopen = open.slice();
      for (const name of open) program.toggleView(names.indexOf(name));
      showPanel(false);
      return;
    }
    showPanel(true);
    if (!open.length) for (const name of reopen.length ? reopen : [names[0]]) program.toggleView(names.indexOf(name));
  });

  return { opened, picture, text };
}
