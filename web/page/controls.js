// The controls: the buttons and the keys the page takes itself (the program takes the rest), the
// marks over the screen, the help's panel, fullscreen and the screenshots' downloads.
import * as program from './program.js';

// The volume's mark stays up this long after the last change, as in the window.
const markMs = 1500;

// `run` is the page's run: its state, start(), started(), and where its status goes.
export function createControls($, run) {
  const { state } = run;
  const whenStarted = (call) => () => (run.started() ? call() : undefined);
  let markTimer = null;

  function showMark(text) {
    const mark = $('mark');
    mark.textContent = text;
    mark.hidden = false;
    clearTimeout(markTimer);
    markTimer = setTimeout(() => { mark.hidden = true; }, markMs);
  }

  // The keys as the window's help lists them, from the program's own list.
  function toggleHelp() {
    const panel = $('help');
    if (!panel.textContent) {
      panel.textContent = program.helpText() ?? '';
      const lines = panel.textContent.split('\n');
      panel.style.setProperty('--cols', String(Math.max(...lines.map((line) => line.length))));
      panel.style.setProperty('--rows', String(lines.length));
    }
    state.help = panel.hidden && panel.textContent !== '';
    panel.hidden = !state.help;
    $('keys').setAttribute('aria-pressed', String(state.help));
  }

  // A browser that gives the page no fullscreen (a phone's, often) gets the screen over the whole window.
  const fillWindow = (on) => document.body.classList.toggle('filled', on);
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.body.classList.contains('filled')) fillWindow(false);
    else if ($('stage').requestFullscreen) $('stage').requestFullscreen().catch(() => fillWindow(true));
    else fillWindow(true);
  }

  const runButtons = ['skip', 'pause', 'shot'];

  $('fullscreen').addEventListener('click', toggleFullscreen);
  // The window filled hides the buttons: a tap on the screen gives them back.
  $('stage').addEventListener('click', () => { if (run.started()) fillWindow(false); });
  $('skip').addEventListener('click', () => (run.started() ? program.skip() : run.start()));
  $('pause').addEventListener('click', whenStarted(program.togglePause));
  $('keys').addEventListener('click', toggleHelp);
  $('shot').addEventListener('click', whenStarted(program.screenshot));
  $('again').addEventListener('click', () => location.reload());
  // Before the start a click or a tap anywhere starts, but on a link or the fullscreen button.
  document.addEventListener('click', (e) => {
    if (!run.started() && !e.target.closest('a, #fullscreen, #own')) run.start();
  });
  window.addEventListener('keydown', (e) => {
    // While the demo runs, its own keys say what F11 does.
    if (e.code === 'F11' && (!run.started() || state.done)) {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    if (!run.started() && !e.repeat && !e.ctrlKey && !e.metaKey && !e.altKey) run.start();
  });

  return {
    showMark,
    toggleHelp,
    toggleFullscreen,
    hideStart() {
      $('start').hidden = true;
    },
    paused(paused) {
      $('paused').hidden = !paused;
      $('pause').textContent = paused ? 'Resume (Space)' : 'Pause (Space)';
    },
    // A screenshot from the program, handed to the browser as a download.
    download(name, png) {
      const url = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      // The download has its own copy once it has begun.
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      showMark(`screenshot ${name}`);
    },
    // A refused address: the program's word, what to change, and the runs to play instead. Run
    // again would only be refused again.
    refused(text, offers) {
      $('start').hidden = true;
      $('refused-text').textContent = text;
      $('offers').replaceChildren(...offers.map(({ label, href }) => {
        const link = document.createElement('a');
        link.href = href;
        link.textContent = label;
        return link;
      }));
      $('refused').hidden = false;
      for (const id of runButtons) $(id).disabled = true;
    },
    // At the end only Run again is left; a seek from there plays again and brings the rest back.
    ended(over) {
      $('again').hidden = !over;
      for (const id of runButtons) $(id).disabled = over;
    },
  };
}
