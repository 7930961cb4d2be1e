#include "harness/pages.h"

#include <nlohmann/json.hpp>

namespace halvik::e2e {

std::string js_string(std::string_view text) {
    // A JSON string is a JavaScript string literal; "</" is split so it cannot end the element.
    std::string literal = nlohmann::json(std::string(text)).dump();
    for (std::size_t at = 0; (at = literal.find("</", at)) != std::string::npos; at += 3) {
        literal.replace(at, 2, "<\\/");
    }
    return literal;
}

std::string html_page(std::string_view head, std::string_view body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">" + std::string(head) +
           "</head><body>" + std::string(body) + "</body></html>\n";
}

namespace {

std::string reporter(std::string_view name, std::string_view fields) {
    return "function () {\n"
           "  var report;\n"
           "  try { report = (" +
           std::string(fields) +
           "); } catch (e) { report = { error: String(e) }; }\n"
           "  report.name = " +
           js_string(name) +
           ";\n"
           "  fetch('/report', { method: 'POST', body: JSON.stringify(report) });\n"
           "}";
}

}  // namespace

std::string bridge_test_script() {
    return R"(<script>(function () {
  'use strict';
  var stringify = JSON.stringify;
  var post = window.fetch.bind(window);
  var NativePromise = Promise;
  var later = window.setTimeout.bind(window);
  var waitBound = 40000;
  var toasts = [];
  var messages = [];
  var waiters = [];

  function changed() { waiters.forEach(function (check) { check(); }); }

  new MutationObserver(function (records) {
    records.forEach(function (record) {
      record.addedNodes.forEach(function (node) {
        if (node.nodeType !== 1 || node.parentNode !== document.body) return;
        // The drag strip the page scripts add is not a notice.
        if (node.nodeName !== 'DIV' || node.id === 'vorn-top-dom') return;
        toasts.push({ text: node.textContent, html: node.innerHTML, style: node.getAttribute('style') });
      });
    });
    changed();
  }).observe(document, { childList: true, subtree: true });

  window.addEventListener('message', function (event) { messages.push(event.data); changed(); });

  function waitFor(test) {
    return new NativePromise(function (resolve) {
      var done = false;
      function check() { if (!done && test()) { done = true; resolve(true); } }
      waiters.push(check);
      later(function () { if (!done) { done = true; resolve(false); } }, waitBound);
      check();
    });
  }

  function settle(promise) {
    return NativePromise.resolve(promise).then(function (value) {
      return { ok: true, type: value === null ? 'null' : typeof value, value: value === undefined ? null : value };
    }, function (error) {
      return { ok: false, type: typeof error, error: error instanceof Error ? 'Error: ' + error.message : error };
    });
  }

  function bridge() { return window.__HALVIK__; }
  function noBridge() { return NativePromise.resolve({ ok: false, type: 'none', error: 'no bridge in this document' }); }
  function message(kind) {
    for (var i = 0; i < messages.length; ++i) if (messages[i] && messages[i].kind === kind) return messages[i];
    return null;
  }

  var api = {
    toasts: toasts,
    settle: settle,
    call: function (command, args) {
      return bridge() ? settle(bridge().invoke(command, args)) : noBridge();
    },
    isFullscreen: function () {
      return bridge() ? settle(bridge().window.isFullscreen()) : noBridge();
    },
    waitForToasts: function (count) { return waitFor(function () { return toasts.length >= count; }); },
    waitForToastText: function (text) {
      return waitFor(function () { return toasts.some(function (toast) { return toast.text === text; }); });
    },
    waitForMessage: function (kind) {
      return waitFor(function () { return message(kind) !== null; }).then(function () {
        return message(kind) || { kind: kind, result: { ok: false, type: 'none', error: 'no ' + kind + ' message' } };
      });
    },
    tell: function (target, data) { target.postMessage(data, '*'); },
    answer: function (kind, work) {
      window.addEventListener('message', function (event) {
        if (!event.data || event.data.kind !== kind) return;
        NativePromise.resolve().then(work).then(function (result) {
          api.tell(parent, { kind: kind + '-done', result: result });
        });
      });
    },
    report: function (name, fields) {
      fields = fields || {};
      fields.name = name;
      return post('/report', { method: 'POST', body: stringify(fields) });
    },
    onLoad: function (name, scenario) {
      window.addEventListener('load', function () {
        NativePromise.resolve().then(scenario).then(null, function (error) {
          return { error: String(error && error.stack || error) };
        }).then(function (fields) { api.report(name, fields); });
      });
    }
  };
  window.halvikTest = api;
})();</script>)";
}

std::string report_script(std::string_view name, std::string_view fields) {
    return "<script>(" + reporter(name, fields) + ")();</script>";
}

std::string report_on_load_script(std::string_view name, std::string_view fields) {
    return "<script>window.addEventListener('load', " + reporter(name, fields) + ");</script>";
}

}  // namespace halvik::e2e
