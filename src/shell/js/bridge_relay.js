// Runs in the bridge's isolated world, where page scripts cannot reach. Stamps each request with
// this frame's origin (self.origin: "null" for sandboxed frames) and hands it to the native side;
// replies and events go back to this frame's page as JSON text.
(function () {
  'use strict';
  var handler = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.halvik;
  if (!handler) return;
  var doc = document;

  function deliver(type, text) {
    doc.dispatchEvent(new CustomEvent(type, { detail: text }));
  }

  doc.addEventListener('halvik:request', function (event) {
    var request = event.detail;
    if (typeof request !== 'string') return;
    var newline = request.indexOf('\n');
    if (newline < 0) return;
    var header = request.slice(0, newline);
    var id;
    try { id = JSON.parse(header).id; } catch (e) { return; }
    handler.postMessage({ origin: self.origin, header: header, payload: request.slice(newline + 1) })
      .then(function (reply) { deliver('halvik:reply', reply); },
            function (error) {
              deliver('halvik:reply', JSON.stringify({ id: id, ok: false, error: String(error && error.message || error) }));
            });
  }, true);

  // Called by the native side for events; delivered only while this document still has the
  // origin the event was meant for.
  window.__halvikEmit = function (text, origin) {
    if (self.origin === origin) deliver('halvik:event', text);
  };
})();
