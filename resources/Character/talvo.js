// The character: a head that blinks and follows the pointer, with one look per state. The
// application drives it through window.talvo and hears "ready" after the first frame.
//
// It draws only while something moves: the eyes on their way to a new point, a blink, a
// poke, the loading ring. A still character asks for no frames at all, so that a window that
// shows it costs nothing while nothing happens. The working dots are an animated picture
// (dots.png) that the engine steps without this script: agents work for hours, and every
// change a script makes to the page leaves garbage its engine collects only once there is a
// great deal of it. Paused, it neither draws nor keeps a timer. Every frame recomposes the
// window that shows it, which without a graphics card is done in software, so motions draw at
// most thirty times a second.
(function () {
  "use strict";

  var stage = document.getElementById("stage");
  var body = document.getElementById("body");
  var eyes = [document.getElementById("eye-left"), document.getElementById("eye-right")];
  var ring = document.getElementById("ring");
  var svg = document.getElementById("talvo");

  var params = new URLSearchParams(location.search);
  var size = parseFloat(params.get("size"));
  if (size > 0 && size < 4) document.documentElement.style.setProperty("--size", String(size));

  var still = 0.002;             // eyes this close to their target have arrived
  var frameMs = 1000 / 30;       // the shortest time between two drawn frames

  var state = "idle";
  var paused = false;
  var gaze = { x: 0, y: 0 };     // where the eyes go, -1 to 1
  var eye = { x: 0, y: 0 };      // where they are
  var poke = 0;                  // squash left from a poke, 1 to 0
  var glance = 0;                // time left looking at a noticed click
  var blink = 0;
  var last = 0;
  var clock = 0;
  var frames = 0;                // frames drawn, for the host's tests
  var pending = 0;               // the requested animation frame, if any
  var blinkTimer = 0;

  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }

  // A part is written only when the number behind it changes, and its text made only then: a
  // blink touches the eyes and builds nothing else, since a page that draws all day would
  // otherwise leave garbage on every frame.
  function set(element, name, value, digits) {
    var written = element.talvoWritten || (element.talvoWritten = {});
    if (written[name] === value) return;
    written[name] = value;
    element.setAttribute(name, value.toFixed(digits));
  }

  // A client point as a direction from the head's middle.
  function towards(x, y) {
    var box = svg.getBoundingClientRect();
    var cx = box.left + box.width / 2, cy = box.top + box.height * 0.59;
    var dx = (x - cx) / (box.width * 1.2), dy = (y - cy) / (box.height * 1.2);
    var length = Math.sqrt(dx * dx + dy * dy);
    if (length > 1) { dx /= length; dy /= length; }
    return { x: dx, y: dy };
  }

  function target() {
    if (state === "quiet") return { x: 0, y: 0.25 };
    if (state === "loading") return { x: Math.cos(clock * 2.2) * 0.5, y: -0.5 };
    return gaze;
  }

  // Whether the next frame would differ from this one.
  function moving() {
    if (state === "loading" || blink > 0 || poke > 0 || glance > 0) return true;
    var to = target();
    return Math.abs(to.x - eye.x) > still || Math.abs(to.y - eye.y) > still;
  }

  function wake() {
    if (paused || pending) return;
    pending = requestAnimationFrame(frame);
  }

  function frame(now) {
    pending = 0;
    if (paused) return;
    if (last && now - last < frameMs - 2) { // too soon: nothing drawn, nothing to compose
      pending = requestAnimationFrame(frame);
      return;
    }
    var dt = last ? Math.min((now - last) / 1000, 0.05) : 1 / 60;
    last = now;
    clock += dt;
    draw(dt);
    if (moving()) {
      pending = requestAnimationFrame(frame);
    } else {
      last = 0; // the next motion starts from rest, not from a long gap
    }
  }

  function draw(dt) {
    frames += 1;
    var quiet = state === "quiet";
    var follow = 1 - Math.pow(0.001, dt * (glance > 0 ? 3 : 1.6));
    if (glance > 0) glance = Math.max(0, glance - dt);
    var to = target();
    eye.x += (to.x - eye.x) * follow;
    eye.y += (to.y - eye.y) * follow;
    if (Math.abs(to.x - eye.x) <= still && Math.abs(to.y - eye.y) <= still) {
      eye.x = to.x;
      eye.y = to.y;
    }

    if (blink > 0) blink = Math.max(0, blink - dt * 7);
    var open = quiet ? 0.12 : state === "working" ? 0.8 : 1 - Math.sin(blink * Math.PI) * 0.92;

    if (poke > 0) poke = Math.max(0, poke - dt * 2.6);
    var squash = Math.sin(poke * Math.PI * 2) * poke * 0.12;
    if (body.talvoSquash !== squash) {
      body.talvoSquash = squash;
      body.setAttribute("transform",
        "translate(12 22.5) scale(" + (1 + squash) + " " + (1 - squash) + ") translate(-12 -22.5)");
    }

    var height = 5 * open;
    for (var i = 0; i < eyes.length; i++) {
      set(eyes[i], "x", (i === 0 ? 6 : 14.6) + eye.x * 1.6, 3);
      set(eyes[i], "y", 10.6 + (5 - height) / 2 + eye.y * 1.3, 3);
      set(eyes[i], "height", Math.max(0.5, height), 3);
      set(eyes[i], "ry", clamp(height / 2, 0.25, 1.4), 3);
    }

    // The ring shows only while loading, and leaves at once.
    if (state === "loading") ring.setAttribute("transform", "rotate(" + ((clock * 240) % 360).toFixed(1) + " 12 14.25)");
  }

  // Blinks are timed only while the eyes are open.
  function schedule() {
    clearTimeout(blinkTimer);
    blinkTimer = 0;
    if (paused) return;
    if (state !== "quiet" && state !== "working") { // working eyes are half shut and still
      blinkTimer = setTimeout(function () {
        blink = 1;
        wake();
        schedule();
      }, 2800 + Math.random() * 3500);
    }
  }

  function setState(next, options) {
    if (typeof next !== "string") return;
    var finish = options && options.finish;
    stage.style.setProperty("--change", finish ? "0.6s" : "0.18s");
    var changed = next !== state;
    state = next;
    stage.setAttribute("data-state", next);
    if (changed) schedule();
    wake();
  }

  stage.addEventListener("pointerdown", function (event) {
    gaze = towards(event.clientX, event.clientY);
    poke = 1;
    blink = 1;
    wake();
  });
  document.addEventListener("pointerleave", function () {
    gaze = { x: 0, y: 0 };
    wake();
  });

  window.talvo = {
    setState: setState,
    pause: function (on) {
      on = !!on;
      if (on === paused) return;
      paused = on;
      last = 0;
      if (paused && pending) { cancelAnimationFrame(pending); pending = 0; }
      schedule();
      wake();
    },
    look: function (x, y) {
      gaze = (typeof x === "number" && typeof y === "number") ? towards(x, y) : { x: 0, y: 0 };
      wake();
    },
    notice: function (x, y) {
      gaze = towards(x, y);
      glance = 0.8;
      wake();
    },
    state: function () { return state; },
    frames: function () { return frames; }
  };

  requestAnimationFrame(function (now) {
    last = now;
    draw(1 / 60);
    requestAnimationFrame(function () {
      if (window.talvoPost) window.talvoPost({ talvo: "ready" });
      last = 0;
      schedule();
      wake();
    });
  });
})();
