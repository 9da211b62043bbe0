// The character: a head that breathes, blinks and follows the pointer, with one look per
// state. The application drives it through window.talvo and hears "ready" after the first
// frame.
(function () {
  "use strict";

  var stage = document.getElementById("stage");
  var body = document.getElementById("body");
  var eyes = [document.getElementById("eye-left"), document.getElementById("eye-right")];
  var dots = Array.prototype.slice.call(document.querySelectorAll("#dots circle"));
  var ring = document.getElementById("ring");
  var svg = document.getElementById("talvo");

  var params = new URLSearchParams(location.search);
  var size = parseFloat(params.get("size"));
  if (size > 0 && size < 4) document.documentElement.style.setProperty("--size", String(size));

  var state = "idle";
  var paused = false;
  var gaze = { x: 0, y: 0 };     // where the eyes go, -1 to 1
  var eye = { x: 0, y: 0 };      // where they are
  var poke = 0;                  // squash left from a poke, 1 to 0
  var glance = 0;                // time left looking at a noticed click
  var nextBlink = 2.5;
  var blink = 0;
  var last = 0;
  var clock = 0;

  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }

  // A client point as a direction from the head's middle.
  function towards(x, y) {
    var box = svg.getBoundingClientRect();
    var cx = box.left + box.width / 2, cy = box.top + box.height * 0.59;
    var dx = (x - cx) / (box.width * 1.2), dy = (y - cy) / (box.height * 1.2);
    var length = Math.sqrt(dx * dx + dy * dy);
    if (length > 1) { dx /= length; dy /= length; }
    return { x: dx, y: dy };
  }

  function setState(next, options) {
    if (typeof next !== "string") return;
    var finish = options && options.finish;
    stage.style.setProperty("--change", finish ? "0.6s" : "0.18s");
    state = next;
    stage.setAttribute("data-state", next);
  }

  function frame(now) {
    var dt = last ? Math.min((now - last) / 1000, 0.05) : 1 / 60;
    last = now;
    if (!paused) {
      clock += dt;
      draw(dt);
    }
    requestAnimationFrame(frame);
  }

  function draw(dt) {
    var quiet = state === "quiet";
    var follow = 1 - Math.pow(0.001, dt * (glance > 0 ? 3 : 1.6));
    if (glance > 0) glance -= dt;
    var target = quiet ? { x: 0, y: 0.25 } : state === "loading" ? { x: Math.cos(clock * 2.2) * 0.5, y: -0.5 } : gaze;
    eye.x += (target.x - eye.x) * follow;
    eye.y += (target.y - eye.y) * follow;

    nextBlink -= dt;
    if (nextBlink <= 0 && !quiet) { blink = 1; nextBlink = 2.8 + Math.random() * 3.5; }
    if (blink > 0) blink = Math.max(0, blink - dt * 7);
    var open = quiet ? 0.12 : state === "working" ? 0.8 : 1 - Math.sin(blink * Math.PI) * 0.92;

    var breathe = Math.sin(clock * (state === "working" ? 5 : 1.6)) * (state === "working" ? 0.012 : 0.018);
    if (poke > 0) poke = Math.max(0, poke - dt * 2.6);
    var squash = Math.sin(poke * Math.PI * 2) * poke * 0.12;
    body.setAttribute("transform",
      "translate(12 22.5) scale(" + (1 - breathe * 0.4 + squash) + " " + (1 + breathe - squash) + ") translate(-12 -22.5)");

    var height = 5 * open;
    eyes.forEach(function (e, i) {
      var x = (i === 0 ? 6 : 14.6) + eye.x * 1.6;
      var y = 10.6 + (5 - height) / 2 + eye.y * 1.3;
      e.setAttribute("x", x.toFixed(3));
      e.setAttribute("y", y.toFixed(3));
      e.setAttribute("height", Math.max(0.5, height).toFixed(3));
      var r = Math.min(1.4, Math.max(0.25, height / 2));
      e.setAttribute("ry", r.toFixed(3));
    });

    dots.forEach(function (d, i) {
      var lift = Math.max(0, Math.sin(clock * 7 - i * 0.9)) * 0.9;
      d.setAttribute("cy", (24.6 - lift).toFixed(3));
    });
    ring.setAttribute("transform", "rotate(" + ((clock * 240) % 360).toFixed(1) + " 12 14.25)");
  }

  stage.addEventListener("pointerdown", function (event) {
    gaze = towards(event.clientX, event.clientY);
    poke = 1;
    blink = 1;
  });
  document.addEventListener("pointerleave", function () {
    gaze = { x: 0, y: 0 };
  });

  window.talvo = {
    setState: setState,
    pause: function (on) { paused = !!on; last = 0; },
    look: function (x, y) {
      gaze = (typeof x === "number" && typeof y === "number") ? towards(x, y) : { x: 0, y: 0 };
    },
    notice: function (x, y) {
      gaze = towards(x, y);
      glance = 0.8;
    },
    state: function () { return state; }
  };

  requestAnimationFrame(function (now) {
    last = now;
    draw(1 / 60);
    requestAnimationFrame(function () {
      if (window.talvoPost) window.talvoPost({ talvo: "ready" });
      requestAnimationFrame(frame);
    });
  });
})();
