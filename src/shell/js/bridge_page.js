// The page bridge as pages see it: window.__HALVIK__. It talks to the relay in the isolated
// world through events on this frame's document, carrying JSON text only. Everything it uses is
// captured now, before any page script runs, so a page replacing JSON, CustomEvent or prototypes
// later cannot change what it sends.
(function () {
  'use strict';
  if (window.__HALVIK__) return;
  var apply = Reflect.apply;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var listen = EventTarget.prototype.addEventListener;
  var detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  var NewEvent = CustomEvent;
  var NewPromise = Promise;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var freeze = Object.freeze;
  var isView = ArrayBuffer.isView;
  var Bytes = Uint8Array;
  var ArrayBufferType = ArrayBuffer;
  var fromCharCode = String.fromCharCode;
  var toBase64 = btoa;
  var subarray = Uint8Array.prototype.subarray;
  var doc = document;
  var pending = Object.create(null);
  var listeners = Object.create(null);
  var nextId = 1;

  // From this size on, a typed array travels beside the JSON text as bytes ({"__halvik_part__":
  // N}); the relay hands it over in chunks. Smaller ones travel as base64 ({"__halvik_bytes__":
  // …}), a quarter of the text of a JSON array of numbers. The native side decodes every form
  // into the same bytes.
  var kPartBytes = 0x40000;

  function base64Of(bytes) {
    var chunks = [];
    for (var i = 0; i < bytes.length; i += 0x8000) {
      chunks[chunks.length] = apply(fromCharCode, null, apply(subarray, bytes, [i, i + 0x8000]));
    }
    return toBase64(chunks.join(''));
  }

  function compactBytes(value, parts) {
    if (value instanceof ArrayBufferType) value = new Bytes(value);
    if (!isView(value)) return value;
    var bytes = new Bytes(value.buffer, value.byteOffset, value.byteLength);
    if (bytes.length < kPartBytes) return { __halvik_bytes__: base64Of(bytes) };
    parts[parts.length] = bytes;
    return { __halvik_part__: parts.length - 1 };
  }

  function send(kind, name, payload) {
    return new NewPromise(function (resolve, reject) {
      var id = nextId++;
      var header = stringify({ id: id, kind: kind, name: String(name) });
      var parts = [];
      var body = stringify(payload === undefined ? {} : payload, function (key, value) {
        return compactBytes(value, parts);
      });
      var text = header + '\n' + body;
      pending[id] = { resolve: resolve, reject: reject };
      var detail = parts.length ? freeze({ text: text, parts: freeze(parts) }) : text;
      apply(dispatch, doc, [new NewEvent('halvik:request', { detail: detail })]);
    });
  }

  apply(listen, doc, ['halvik:reply', function (event) {
    var reply;
    try { reply = parse(apply(detailOf, event, [])); } catch (e) { return; }
    var call = reply && pending[reply.id];
    if (!call) return;
    delete pending[reply.id];
    if (reply.ok) call.resolve(reply.value); else call.reject(reply.error);
  }, true]);

  apply(listen, doc, ['halvik:event', function (event) {
    var message;
    try { message = parse(apply(detailOf, event, [])); } catch (e) { return; }
    var handlers = listeners[message.event];
    if (!handlers) return;
    for (var key in handlers) {
      try { handlers[key]({ event: message.event, payload: message.payload }); } catch (e) {}
    }
  }, true]);

  var nextListener = 1;
  var bridge = {
    invoke: function (command, args) { return send('invoke', command, args); },
    // What the native side serves this frame: { page_api: true|false }.
    access: function () { return send('access', ''); },
    window: freeze({
      startDragging: function () { return send('window', 'start_dragging'); },
      isFullscreen: function () { return send('window', 'is_fullscreen'); },
      setFullscreen: function (on) { return send('window', 'set_fullscreen', { fullscreen: !!on }); }
    }),
    shell: freeze({
      open: function (url) { return send('shell', 'open', { url: String(url) }); }
    }),
    event: freeze({
      listen: function (name, handler) {
        var key = nextListener++;
        var handlers = listeners[name] || (listeners[name] = Object.create(null));
        handlers[key] = handler;
        return NewPromise.resolve(function () { delete handlers[key]; });
      }
    })
  };
  Object.defineProperty(window, '__HALVIK__', { value: freeze(bridge), enumerable: false });
})();
