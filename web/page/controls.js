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
    if (!panel.textContent) panel.textContent = program.helpText() ?? '';
    state.help = panel.hidden && panel.textContent !== '';
    panel.hidden = !state.help;
    $('keys').setAttribute('aria-pressed', String(state.help));
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if ($('stage').requestFullscreen) $('stage').requestFullscreen().catch(() => {});
  }

  const runButtons = ['skip', 'pause', 'shot'];

  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('skip').addEventListener('click', () => (run.started() ? program.skip() : run.start()));
  $('pause').addEventListener('click', whenStarted(program.togglePause));
  $('keys').addEventListener('click', toggleHelp);
  $('shot').addEventListener('click', whenStarted(program.screenshot));
  $('again').addEventListener('click', () => location.reload());
  $('start').addEventListener('click', run.start);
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
    // At the end only Run again is left; a seek from there plays again and brings the rest back.
    ended(over) {
      $('again').hidden = !over;
      for (const id of runButtons) $(id).disabled = over;
    },
  };
}
