// Part of the page's script (see page.js): what the bar below or beside the
// picture shows (the hint, the end's lines as text, the setup's choices as
// buttons, the controls, the session link) and where the picture and the
// bar go. The layout is measured, never assumed: for each way of placing
// the bar (below the picture, or beside it at one of a few widths) the
// bar's height is measured at its width, and the way that leaves the
// largest 4:3 picture with the picture and the whole bar inside the
// viewport wins. In fullscreen the picture fills the screen at 4:3; the bar
// goes beside or below it when there is room, else over the picture's
// bottom while there is something to read or choose (the setup, the end).

const kBesideWidths = [170, 210, 260, 320, 380];
const kGap = 8;

// Which controls and texts the bar shows where the program is.
function updateControls() {
  const running = state.runs && !state.ended && !failed && !deterministic;
  const menu = running && state.mode !== 0x13 ? menuLayout() : null;
  buttons.play.hidden = !((menu && running) || (state.ended && !failed && !deterministic));
  buttons.play.textContent = state.ended ? 'Play again' : 'Play';
  buttons.next.hidden = buttons.end.hidden = !running || state.mode !== 0x13;
  buttons.fullscreen.hidden = failed !== '' || deterministic || !stage.requestFullscreen;
  buttons.fullscreen.textContent = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
  showMenuChoices(touching && menu ? menu : null);
  // The end's lines, where the text screen's cells are smaller than 8x16
  // CSS pixels (or hidden under the bar).
  const small = screenBox.getBoundingClientRect().width < 640 || bar.classList.contains('over');
  const endLines = state.ended && !failed && !deterministic && state.mode !== 0x13 && small ? screenLines() : [];
  lines.hidden = endLines.length === 0;
  lines.textContent = endLines.join('\n');
}

// The bar's height at `width` CSS pixels.
function barHeight(width) {
  bar.style.width = `${width}px`;
  return Math.ceil(bar.getBoundingClientRect().height);
}

// The largest 4:3 box inside width x height.
function fit(width, height) {
  const w = Math.max(0, Math.min(width, (height * 4) / 3));
  return { width: w, height: (w * 3) / 4 };
}

// The ways the bar can go in a viewport of width x height, each with the
// picture's size; the bar's height measured at its width.
function arrangements(width, height, fullscreen) {
  const ways = [];
  // Below: the bar as wide as the picture (at least 320 px, at most the
  // viewport); its height depends on that width, so measured twice.
  let barWidth = width;
  for (let i = 0; i < 3; ++i) {
    const h = barHeight(barWidth);
    const picture = fit(width, height - h);
    ways.push({ name: 'below', picture, barWidth, barHeight: h, fits: picture.height + h <= height });
    barWidth = Math.min(width, Math.max(320, picture.width));
  }
  for (const w of kBesideWidths) {
    if (w + kGap >= width) break;
    const h = barHeight(w);
    ways.push({ name: 'beside', picture: fit(width - w - kGap, height), barWidth: w, barHeight: h, fits: h <= height });
  }
  if (fullscreen) {
    // A full screen: the largest picture, with the bar over it.
    const w = Math.min(width, 480);
    ways.push({ name: 'over', picture: fit(width, height), barWidth: w, barHeight: barHeight(w), fits: true, over: true });
  }
  return ways;
}

// Whether `way` leaves a full screen's picture its full size, centred: the
// bar in the margin beside or below it.
function inMargin(way, width, height) {
  const full = fit(width, height);
  if (way.picture.width < full.width - 0.5) return false;
  if (way.name === 'beside') return way.barWidth + kGap <= (width - full.width) / 2;
  return way.barHeight <= (height - full.height) / 2;
}

// The way with the largest picture that keeps everything inside; in
// fullscreen only ways that leave the picture its full size, else over it.
function choose(ways, fullscreen, width, height) {
  let best = null;
  for (const way of ways) {
    if (!way.fits || (fullscreen && !way.over && !inMargin(way, width, height))) continue;
    if (way.over && best) continue;
    const larger = best && way.picture.width > best.picture.width + 0.5;
    const same = best && Math.abs(way.picture.width - best.picture.width) <= 0.5;
    // Of the same picture, the lower bar (a wider one beside it).
    if (!best || larger || (same && way.barHeight < best.barHeight)) best = way;
  }
  // Nothing fits (a viewport smaller than the bar): the one that overflows least.
  if (!best) best = ways.reduce((a, b) => (a.barHeight <= b.barHeight ? a : b));
  return best;
}

let placing = false;

// Places the picture and the bar in the stage.
function placeAll() {
  if (placing) return;
  placing = true;
  try {
    const fullscreen = document.fullscreenElement === stage;
    const width = stage.clientWidth;
    const height = stage.clientHeight;
    stage.classList.add('placed');
    bar.classList.remove('over');
    bar.hidden = false;
    bar.classList.remove('compact');
    let way = choose(arrangements(width, height, fullscreen), fullscreen, width, height);
    // A viewport too small for the whole bar and a picture: the bar without
    // its sentences (the controls say what they do).
    if (way.picture.height < height / 3) {
      bar.classList.add('compact');
      way = choose(arrangements(width, height, fullscreen), fullscreen, width, height);
    }
    const { picture } = way;
    const px = (v) => `${Math.floor(v)}px`;
    let left;
    let top;
    let barLeft;
    let barTop;
    if (way.name === 'below') {
      left = (width - picture.width) / 2;
      top = fullscreen ? (height - picture.height) / 2 : Math.max(0, (height - picture.height - way.barHeight) / 2);
      barLeft = (width - way.barWidth) / 2;
      barTop = fullscreen ? height - way.barHeight : top + picture.height;
    } else if (way.name === 'beside') {
      const total = picture.width + kGap + way.barWidth;
      left = fullscreen ? (width - picture.width) / 2 : (width - total) / 2;
      top = (height - picture.height) / 2;
      barLeft = fullscreen ? width - way.barWidth : left + picture.width + kGap;
      barTop = Math.max(0, (height - way.barHeight) / 2);
    } else {
      left = (width - picture.width) / 2;
      top = (height - picture.height) / 2;
      barLeft = (width - way.barWidth) / 2;
      barTop = height - way.barHeight;
      bar.classList.add('over');
    }
    Object.assign(screenBox.style, { left: px(left), top: px(top), width: px(picture.width), height: px(picture.height) });
    Object.assign(bar.style, { left: px(barLeft), top: px(barTop), width: px(way.barWidth) });
    // Over the picture only while there is something to read or choose.
    bar.hidden = way.over === true && !(state.ended || state.mode !== 0x13 || failed);
    state.layout = way.name;
  } finally {
    placing = false;
  }
}

window.addEventListener('resize', placeAll);
new ResizeObserver(() => placeAll()).observe(stage);
