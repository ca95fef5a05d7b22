// Part of the page's script (see page.js): the sound through Web Audio. The
// program's mixer runs on the page's thread; an AudioWorklet plays what it
// mixed from a queue it asks to keep filled (a ScriptProcessorNode pulls it
// instead only in a browser without AudioWorklet). The show does not wait
// for the sound: the music joins when the context runs.

const AudioContextClass = () => window.AudioContext || window.webkitAudioContext;

let audio = null;     // { context, node, channels, played, lost } or { lost: true }
let primed = null;    // an audio context made and resumed on a gesture in the setup

// The worklet's side: a queue of stereo chunks (interleaved floats) played
// in the audio thread's blocks; it asks for more (and says how much it
// played) whenever less than kQueued frames are queued or asked for.
const kWorkletSource = `
const kQueued = 4096;
const kChunk = 1024;
class QuorvaneFeed extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.at = 0;
    this.queued = 0;
    this.asked = 0;
    this.played = 0;
    this.port.onmessage = (event) => {
      const frames = event.data.length / 2;
      this.asked -= frames;
      if (event.data.playable) this.chunks.push(event.data.samples), (this.queued += frames);
    };
  }
  process(inputs, outputs) {
    const [left, right] = outputs[0];
    let i = 0;
    while (i < left.length && this.chunks.length) {
      const chunk = this.chunks[0];
      for (; i < left.length && this.at < chunk.length; ++i, this.at += 2) {
        left[i] = chunk[this.at];
        right[i] = chunk[this.at + 1];
      }
      if (this.at >= chunk.length) this.chunks.shift(), (this.at = 0);
    }
    this.queued -= i;
    this.played += i;
    left.fill(0, i);
    right.fill(0, i);
    if (this.queued + this.asked < kQueued) {
      this.port.postMessage({ frames: kChunk, played: this.played });
      this.asked += kChunk;
      this.played = 0;
    }
    return true;
  }
}
registerProcessor('quorvane-feed', QuorvaneFeed);
`;
let workletUrl = '';

// `fill(frames)`'s samples (interleaved, `channels` of them) as a stereo
// interleaved copy; null when there are none.
function stereoChunk(samples, frames, channels) {
  if (!samples) return null;
  const chunk = new Float32Array(2 * frames);
  if (channels === 2) {
    chunk.set(samples.subarray(0, 2 * frames));
  } else {
    for (let i = 0; i < frames; ++i) chunk[2 * i] = chunk[2 * i + 1] = samples[i];
  }
  return chunk;
}

// The worklet node of `opened`, fed by `fill`; null when the browser has
// no AudioWorklet (or it will not load the feed).
async function workletNode(opened, fill) {
  const { context, channels } = opened;
  if (!context.audioWorklet || typeof AudioWorkletNode !== 'function') return null;
  workletUrl ||= URL.createObjectURL(new Blob([kWorkletSource], { type: 'text/javascript' }));
  try {
    await context.audioWorklet.addModule(workletUrl);
  } catch (e) {
    return null;
  }
  const node = new AudioWorkletNode(context, 'quorvane-feed', { numberOfInputs: 0, outputChannelCount: [2] });
  node.port.onmessage = (event) => {
    const { frames, played } = event.data;
    if (played && audio === opened) {
      state.audioFrames += played;
      opened.played = true;
    }
    const live = audio === opened && !opened.lost && !state.ended;
    const samples = live ? stereoChunk(fill(frames), frames, channels) : null;
    if (samples) node.port.postMessage({ length: 2 * frames, playable: true, samples }, [samples.buffer]);
    else node.port.postMessage({ length: 2 * frames, playable: false });
  };
  return node;
}

// The old node, where there is no AudioWorklet.
function scriptNode(opened, fill) {
  const { context, channels } = opened;
  const node = context.createScriptProcessor(2048, 0, 2);
  node.onaudioprocess = (event) => {
    const out = event.outputBuffer;
    const left = out.getChannelData(0);
    const right = out.getChannelData(1);
    const live = audio === opened && !opened.lost && !state.ended;
    const samples = live ? stereoChunk(fill(out.length), out.length, channels) : null;
    if (!samples) {
      left.fill(0);
      right.fill(0);
      return;
    }
    for (let i = 0; i < out.length; ++i) {
      left[i] = samples[2 * i];
      right[i] = samples[2 * i + 1];
    }
    opened.played = true;
    state.audioFrames += out.length;
  };
  return node;
}

// On a person's key press or tap: the sound may start. In the setup an
// audio context is made at the usual mixing rate and resumed, so that it
// runs by the time the show opens the output; in the show a context the
// browser holds suspended is resumed.
function gesture() {
  if (deterministic || failed) return;
  const Context = AudioContextClass();
  if (!audio && !primed && Context && !state.ended && state.runs && state.mode !== 0x13) {
    try {
      primed = new Context({ sampleRate: 44100 });
    } catch (e) {
      primed = null;
    }
  }
  for (const context of [primed, audio && audio.context]) {
    if (context && context.state !== 'running' && context.state !== 'closed') {
      context.resume().catch(() => {});
    }
  }
}

// `fill(frames)` gives the program's next `frames` frames as interleaved
// floats (a view that stays valid until the next call), or null.
function openAudio(rate, channels, fill) {
  closeAudio();
  const Context = AudioContextClass();
  if (!Context) return false;
  let context = primed && primed.sampleRate === rate && primed.state !== 'closed' ? primed : null;
  if (!context && primed) primed.close().catch(() => {});
  primed = null;
  if (!context) {
    try {
      context = new Context({ sampleRate: rate });
    } catch (e) {
      // No output at all: the show goes on in silence.
      audio = { lost: true };
      state.audioState = 'lost';
      updateHint();
      return true;
    }
  }
  const opened = { context, node: null, channels, played: false, lost: false };
  audio = opened;
  workletNode(opened, fill).then((node) => {
    if (audio !== opened) return;
    opened.node = node || scriptNode(opened, fill);
    state.audioNode = node ? 'worklet' : 'script';
    opened.node.connect(context.destination);
  });
  context.onstatechange = () => {
    if (audio !== opened) return;
    // A context closed by the browser is an output gone for good.
    if (context.state === 'closed') opened.lost = true;
    state.audioState = opened.lost ? 'lost' : context.state;
    updateHint();
  };
  state.audioState = context.state;
  if (context.state !== 'running') context.resume().catch(() => {});
  updateHint();
  return true;
}

function closeAudio() {
  if (primed) primed.close().catch(() => {});
  primed = null;
  if (!audio) return;
  const closing = audio;
  audio = null;
  state.audioState = 'none';
  if (closing.context) {
    if (closing.node) {
      if (closing.node.port) closing.node.port.onmessage = null;
      else closing.node.onaudioprocess = null;
      closing.node.disconnect();
    }
    closing.context.close().catch(() => {});
  }
}

// The output is lost only when there is none: no context could be made, or
// the browser closed it. A suspended context is not lost: it plays again
// when the browser lets it run.
function audioLost() {
  return !audio || audio.lost;
}

// What the hint says about the sound in the show.
function soundSentence() {
  if (audio && audio.lost) return ' No sound: the browser has no audio output.';
  if (audio && audio.context.state !== 'running') {
    return audio.played ? ' Sound paused by the browser: tap or press a key to go on.' : ' Starting sound…';
  }
  return '';
}
