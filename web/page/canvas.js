// The canvas and its sizing: the program's picture drawn in two stages, as in the live window:
// nearest neighbour up to the largest whole multiple that fits the screen's device pixels, so that
// every pixel is as large as its neighbours, then the browser's smooth scaling to the 4:3 shape of
// the box. A picture is drawn at the browser's next repaint, once however often it came. It is drawn
// through an offscreen canvas where the browser has one: its frames go to the compositor as they are,
// where a canvas on the page is copied out in the page's commit (unpaced on one core, 4 % of the run).
export function canvasView(canvas) {
  const target = canvas.transferControlToOffscreen ? canvas.transferControlToOffscreen() : canvas;
  const view = target.getContext('2d');
  const source = document.createElement('canvas');
  const sourceContext = source.getContext('2d');
  let picture = null;
  let redraw = false;
  // The box as the last resize left it: asked every frame, it would be a layout every frame.
  let box = null;

  function draw() {
    requestAnimationFrame(draw);
    if (!redraw || !source.width) return;
    redraw = false;
    box = box || canvas.getBoundingClientRect();
    const dpr = window.devicePixelRatio || 1;
    const k = Math.max(1, Math.floor(Math.min((box.width * dpr) / source.width, (box.height * dpr) / source.height)));
    if (target.width !== k * source.width || target.height !== k * source.height) {
      target.width = k * source.width;
      target.height = k * source.height;
    }
    view.imageSmoothingEnabled = false;
    view.drawImage(source, 0, 0, target.width, target.height);
  }
  new ResizeObserver(() => { box = null; redraw = true; }).observe(canvas);
  requestAnimationFrame(draw);

  // The program's picture, RGBA, width x height.
  return function show(rgba, width, height) {
    if (!picture || picture.width !== width || picture.height !== height) {
      picture = new ImageData(width, height);
      source.width = width;
      source.height = height;
    }
    picture.data.set(rgba);
    sourceContext.putImageData(picture, 0, 0);
    redraw = true;
  };
}
