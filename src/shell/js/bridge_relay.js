// Runs in the bridge's isolated world, where page scripts cannot reach. Posts each request to
// the native side at an address only this world knows; the engine marks the post with this
// frame's origin ("null" for sandboxed frames), which no script can set. Replies and events go
// back to this frame's page as JSON text.
(function () {
  'use strict';
  // Where calls and large byte arrays go, set by the native side before this script.
  if (typeof halvikBridgeBase !== 'string') return;
  var base = halvikBridgeBase;
  var doc = document;
  // The size the native side reads a chunk into at once (ByteUploads::kChunkSize); it refuses
  // chunks above four times that.
  var chunkSize = 4 << 20;

  function deliver(type, text) {
    doc.dispatchEvent(new CustomEvent(type, { detail: text }));
  }

  function randomId() {
    var bytes = crypto.getRandomValues(new Uint8Array(16));
    var id = '';
    for (var i = 0; i < bytes.length; i++) id += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
    return id;
  }

  // Calls whose text is longer than this, or that carry byte arrays, are asked about first
  // (ByteUploads' "ask" address): one the native side refuses is never sent whole.
  var askAbove = 16 << 10;
  // The longest header line the native side reads from a frame it does not serve.
  var longestHeader = 16 << 10;

  // Posts `body` to `path` under the base; the answer's text, or an error with the native
  // side's reason when it refused the post.
  function post(path, body) {
    return fetch(base + path, { method: 'POST', body: body, credentials: 'omit', cache: 'no-store' })
      .then(function (response) {
        return response.text().then(function (text) {
          if (!response.ok) throw new Error(text || 'refused');
          return text;
        });
      });
  }

  // Posts one byte array in order, chunk after chunk, so the engine holds one chunk in flight.
  // A refused chunk ends it with the native side's reason.
  function upload(bytes) {
    var id = randomId();
    var total = bytes.length;
    function from(offset) {
      if (offset >= total) return Promise.resolve(id);
      var end = Math.min(total, offset + chunkSize);
      return post(id + '/' + offset + '/' + total, bytes.subarray(offset, end))
        .then(function () { return from(end); });
    }
    return from(0);
  }

  function uploadAll(parts) {
    var ids = [];
    var chain = Promise.resolve();
    parts.forEach(function (part) {
      chain = chain.then(function () { return upload(part); })
        .then(function (id) { ids.push(id); });
    });
    return chain.then(function () { return ids.join(','); });
  }

  // The request text and its byte arrays, or nothing when the page sent something else. The
  // detail is read once: parts arrive here as copies the page can no longer change.
  function requestOf(detail) {
    if (typeof detail === 'string') return { text: detail, parts: [] };
    if (!detail || typeof detail !== 'object') return null;
    var text = detail.text;
    var given = detail.parts;
    if (typeof text !== 'string' || !Array.isArray(given)) return null;
    var parts = [];
    for (var i = 0; i < given.length; i++) {
      if (!(given[i] instanceof Uint8Array)) return null;
      parts.push(given[i]);
    }
    return { text: text, parts: parts };
  }

  doc.addEventListener('halvik:request', function (event) {
    var request = requestOf(event.detail);
    if (!request) return;
    var newline = request.text.indexOf('\n');
    if (newline < 0) return;
    var header = request.text.slice(0, newline);
    var payload = request.text.slice(newline + 1);
    var id;
    try { id = JSON.parse(header).id; } catch (e) { return; }
    function fail(reason) {
      deliver('halvik:reply', JSON.stringify({ id: id, ok: false, error: reason }));
    }
    if (header.length > longestHeader) return fail('not a bridge call');
    // Asked about first, the header and the text's length: the answer is "null" when the call
    // would be taken, else the call's own answer. A frame the native side does not serve, or a
    // call it refuses or finds too long, then costs it nothing more.
    var asked = request.parts.length || request.text.length > askAbove
      ? post('ask', header + '\n' + request.text.length) : Promise.resolve('null');
    asked.then(function (answer) {
      if (answer !== 'null') return answer;
      // HEADER, then the uploads the call carries, then PAYLOAD: one line each but the last. A
      // call whose arrays are refused is not sent: the page hears why.
      var ready = request.parts.length
        ? uploadAll(request.parts).then(function (ids) { return header + '\n' + ids + '\n' + payload; })
        : Promise.resolve(header + '\n\n' + payload);
      return ready.then(function (call) { return post('call', call); });
    }).then(function (reply) { deliver('halvik:reply', reply); },
            function (error) { fail(String(error && error.message || error)); });
  }, true);

  // Called by the native side for events; delivered only while this document still has the
  // origin the event was meant for.
  window.__halvikEmit = function (text, origin) {
    if (self.origin === origin) deliver('halvik:event', text);
  };
})();
