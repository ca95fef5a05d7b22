// Part of the page's script (see page.js): keys as the program's HID usages,
// taps and clicks on the picture, the setup's choices as buttons, the
// controls and fullscreen. The show gets keys only while the picture has
// the keyboard's focus or nothing else has it: a focused control or link
// keeps its own Enter and Space. Pointer presses on controls and links are
// theirs alone.

// KeyboardEvent.code to the USB HID usage of the key (what SDL calls a
// scancode); the program turns usages into PC scan codes with its table.
// Only the keys the program uses are taken from the browser: every other
// key (Tab, F1, the browser's shortcuts) keeps its meaning there.
const kUsageOfCode = {
  Enter: 40, NumpadEnter: 88, Escape: 41, Space: 44, Home: 74, PageUp: 75, End: 77, PageDown: 78,
  ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82,
};
const kUsage = { enter: 40, escape: 41, space: 44, home: 74, down: 81, up: 82 };
// What the page tells the backend with a key's usage: PageInput in web.h
// (the build's tests hold the two equal).
const kReleased = 0;
const kPressed = 1;
const kTakeDefaults = 2;
const kFocusLost = 3;
// Keys that never start the program again at its end: Tab (it moves
// between the controls), the modifiers alone, the function keys.
const kNoRestart = /^(Tab|Shift|Control|Alt|Meta|OS|ContextMenu|F\d+)/;

let keys = [];        // waiting for the program: [usage, kind] pairs
// The person at the page: taps (no keyboard seen) or keys.
let touching = window.matchMedia?.('(hover: none) and (pointer: coarse)').matches ?? false;
let keyboardLocked = false;

const canLockKeys = () => typeof navigator.keyboard?.lock === 'function';

function sawTouch(event) {
  if (event.pointerType !== 'mouse' && !touching) {
    touching = true;
    updateHint();
  }
}

// A control, a link or a field: what takes its own pointer presses and keys.
const controlOf = (element) => element?.closest?.('a[href], button, input, select, textarea');

// The show has the keys: the picture has the focus, or nothing does.
function showHasKeys() {
  const focused = document.activeElement;
  return !focused || focused === document.body || focused === screenBox || !controlOf(focused);
}

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  } else if (stage.requestFullscreen) {
    stage.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
  }
}

// In fullscreen, where the browser lets the page have Esc, the show gets it.
document.addEventListener('fullscreenchange', () => {
  if (document.fullscreenElement && canLockKeys()) {
    navigator.keyboard.lock(['Escape']).then(() => { keyboardLocked = true; }, () => {});
  } else if (keyboardLocked) {
    navigator.keyboard.unlock();
    keyboardLocked = false;
  }
  updateHint();
});

function send(usage, kind) {
  if (!deterministic && !state.ended && keys.length < 512) keys.push(usage, kind);
}

// A key pressed and released, as a tap gives it.
function tapKey(usage) {
  send(usage, kPressed);
  send(usage, kReleased);
}

// Keys taken by Alt+Enter: their releases go nowhere either.
const swallowed = new Set();

function onKey(event, pressed) {
  if (event.ctrlKey || event.metaKey || !showHasKeys()) return;
  const enter = event.code === 'Enter' || event.code === 'NumpadEnter';
  if (pressed && enter && event.altKey) {
    event.preventDefault();
    swallowed.add(event.code);
    if (!event.repeat) toggleFullscreen();
    return;
  }
  if (!pressed && swallowed.delete(event.code)) {
    event.preventDefault();
    return;
  }
  if (event.altKey) return;
  if (pressed && touching) {
    touching = false;
    updateHint();
  }
  // At the end any key but those of kNoRestart starts the program again.
  if (state.ended && !deterministic) {
    if (!pressed || kNoRestart.test(event.code) || kNoRestart.test(event.key ?? '')) return;
    event.preventDefault();
    if (!event.repeat && !failed) start();
    return;
  }
  const usage = kUsageOfCode[event.code];
  if (usage === undefined) return;
  event.preventDefault();
  if (pressed) gesture();
  send(usage, pressed ? kPressed : kReleased);
}

window.addEventListener('keydown', (e) => onKey(e, true));
window.addEventListener('keyup', (e) => onKey(e, false));
// Keys held when the page loses the keyboard are released.
function focusLost() {
  swallowed.clear();
  send(0, kFocusLost);
}
window.addEventListener('blur', focusLost);
document.addEventListener('visibilitychange', () => {
  if (document.hidden) focusLost();
  else if (audio && audio.context && audio.context.state === 'suspended') audio.context.resume().catch(() => {});
});

// The setup's entry `index` chosen: the bar to the first entry, down to it,
// Enter.
function chooseEntry(index) {
  tapKey(kUsage.home);
  for (let i = 0; i < index; ++i) tapKey(kUsage.down);
  tapKey(kUsage.enter);
}

// The setup's choices as buttons of a finger's size (touch only).
let shownChoices = '';
function showMenuChoices(menu) {
  const key = menu ? `${menu.caption}\n${menu.entries.join('\n')}` : '';
  if (key !== shownChoices) {
    shownChoices = key;
    menuChoices.replaceChildren(...(menu ? menu.entries : []).map((entry, index) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = entry;
      b.addEventListener('pointerdown', (e) => e.preventDefault());
      b.addEventListener('click', () => {
        gesture();
        chooseEntry(index);
      });
      return b;
    }));
    menuChoices.setAttribute('aria-label', menu ? menu.caption : '');
  }
  menuChoices.hidden = !menu;
  if (menu) {
    [...menuChoices.children].forEach((b, i) => b.setAttribute('aria-current', String(i === menu.bar - menu.top - 2)));
  }
}

// A tap on a line of the setup's menu: on the highlighted line it chooses
// it, on another it moves the bar there (so that a tap a little off picks
// nothing); on the box's arrow rows it scrolls.
function tapText(row) {
  const menu = menuLayout();
  if (!menu) return;
  if (row >= menu.top + 2 && row <= menu.bottom - 2) {
    const steps = row - menu.bar;
    for (let i = 0; i < Math.abs(steps); ++i) tapKey(steps > 0 ? kUsage.down : kUsage.up);
    if (steps === 0) tapKey(kUsage.enter);
  } else if (row === menu.top + 1) {
    tapKey(kUsage.up);
  } else if (row === menu.bottom - 1) {
    tapKey(kUsage.down);
  }
}

// On the picture: a tap is Space in the show (a long press Esc), or a menu
// line in the setup; after the end it starts the program again.
let press = null;
const kLongPressMilliseconds = 600;
screenBox.addEventListener('contextmenu', (e) => e.preventDefault());
screenBox.addEventListener('pointerdown', (event) => {
  sawTouch(event);
  gesture();
  if (event.button !== 0 || deterministic) return;
  if (state.ended) {
    if (!failed) start();
    return;
  }
  const box = (state.mode === 0x13 ? graphics : text).getBoundingClientRect();
  const row = Math.floor(((event.clientY - box.top) / box.height) * 25);
  press = { row, long: false, id: event.pointerId };
  press.timer = setTimeout(() => {
    if (!press || state.mode !== 0x13) return;
    press.long = true;
    tapKey(kUsage.escape);
  }, kLongPressMilliseconds);
});
screenBox.addEventListener('pointerup', (event) => {
  if (!press || press.id !== event.pointerId) return;
  clearTimeout(press.timer);
  const { row, long } = press;
  press = null;
  if (long || state.ended) return;
  if (state.mode === 0x13) tapKey(kUsage.space);
  else if (row >= 0 && row < 25) tapText(row);
});
screenBox.addEventListener('pointercancel', () => {
  if (press) clearTimeout(press.timer);
  press = null;
});
// Elsewhere on the page: a gesture for the sound; after the end, a press
// on the page around the picture (not on a control or link) starts again.
window.addEventListener('pointerdown', (event) => {
  if (screenBox.contains(event.target)) return;
  sawTouch(event);
  gesture();
  if (state.ended && !deterministic && !failed && !controlOf(event.target) && !bar.contains(event.target)) start();
});
window.addEventListener('pointerup', gesture);

for (const b of Object.values(buttons)) {
  // A press does not move the keyboard's focus: the show keeps its keys.
  b.addEventListener('pointerdown', (e) => e.preventDefault());
}
sessionLink.addEventListener('pointerdown', (e) => e.preventDefault());
const onButton = (b, action) => b.addEventListener('click', () => {
  gesture();
  action();
});
onButton(buttons.play, () => (state.ended ? !failed && start() : send(0, kTakeDefaults)));
onButton(buttons.next, () => tapKey(kUsage.space));
onButton(buttons.end, () => tapKey(kUsage.escape));
onButton(buttons.fullscreen, toggleFullscreen);
