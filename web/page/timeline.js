// The timeline under the screen: the run's phases as parts of a bar, the position as a mark on it
// with the time beside it, seeking on click and drag, and the link to the moment shown. The page
// hands it what it needs: the page's state, where its messages go, and how to ask for a moment.
import { momentLink } from './address.js';

export function createTimeline({ $, state, setStatus, seek }) {
  // terms: the moment shown as the demo names it (seed, t, and fps and escape-at where it has them).
  const timeline = { endMs: 0, terms: '', dragging: false };
  const clockText = (ms) => {
    const s = Math.floor(ms / 1000);
    return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}.${Math.floor(ms / 100) % 10}`;
  };

  function showPosition(ms, terms) {
    state.position = ms;
    if (terms !== undefined) timeline.terms = terms;
    if (!timeline.endMs) return;
    $('marker').style.left = `${Math.min(100, (100 * ms) / timeline.endMs)}%`;
    $('clock').textContent = `${clockText(ms)} / ${clockText(timeline.endMs)}`;
    $('track').setAttribute('aria-valuenow', String(Math.round(ms)));
    $('track').setAttribute('aria-valuetext', clockText(ms));
  }

  function seekTo(ms) {
    seek(Math.max(0, Math.min(timeline.endMs - 1, ms)));
  }

  function seekAtPointer(e) {
    const box = $('track').getBoundingClientRect();
    seekTo((Math.max(0, Math.min(box.width, e.clientX - box.left)) / box.width) * timeline.endMs);
  }

  $('track').addEventListener('pointerdown', (e) => {
    if (!timeline.endMs) return;
    timeline.dragging = true;
    $('track').setPointerCapture(e.pointerId);
    seekAtPointer(e);
  });
  // A drag asks for the moment under the pointer as it goes; the demo takes the latest at its next step.
  $('track').addEventListener('pointermove', (e) => { if (timeline.dragging) seekAtPointer(e); });
  const endDrag = () => { timeline.dragging = false; };
  $('track').addEventListener('pointerup', endDrag);
  $('track').addEventListener('pointercancel', endDrag);

  async function copyLink() {
    // After an Esc of the viewer's own the run is not one a link can open, until a seek.
    if (!timeline.terms) {
      setStatus('No link to this moment: Esc has taken the run off its timeline; a seek puts it back');
      return;
    }
    const link = momentLink(location.href, timeline.terms);
    state.link = link;
    let copied = false;
    try {
      await navigator.clipboard.writeText(link);
      copied = true;
    } catch (e) {
      // Without the clipboard API (a page over plain http) the older way still copies.
      const area = document.createElement('textarea');
      area.value = link;
      document.body.appendChild(area);
      area.select();
      copied = document.execCommand('copy');
      area.remove();
    }
    setStatus(copied ? `Link copied: ${link}` : `Copy this link: ${link}`);
  }
  $('copy-link').addEventListener('click', copyLink);

  const parts = () => document.querySelectorAll('#track .phase');
  const markCramped = () => parts().forEach((part) => {
    part.classList.toggle('cramped', part.scrollWidth > part.clientWidth);
  });
  new ResizeObserver(markCramped).observe($('track'));

  // The run's outline, from the demo: where each phase begins, and the end.
  function outline(mainMs, creditsMs, releaseMs, endMs) {
    timeline.endMs = endMs;
    state.outline = { mainMs, creditsMs, releaseMs, endMs };
    const edges = [0, mainMs, creditsMs, releaseMs, endMs];
    parts().forEach((part, i) => {
      part.style.width = `${(100 * (edges[i + 1] - edges[i])) / endMs}%`;
    });
    $('track').setAttribute('aria-valuemax', String(Math.round(endMs)));
    $('timeline').hidden = false;
    markCramped();
    showPosition(state.position);
  }

  return { outline, position: showPosition };
}
