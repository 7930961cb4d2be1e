// The event script: a drag strip along the top edge, keyboard shortcuts with a remembered zoom,
// a guard for input-method key presses, and the routing of links, downloads and pop-ups to the
// main window, the native download commands or the system's default handler. Everything that
// needs the page bridge waits for DOMContentLoaded: the bridge is defined after this script.

// Key value of a key release (with the platform's modifier held) -> action.
const shortcuts = {
  '[': () => window.history.back(),
  ']': () => window.history.forward(),
  '-': () => zoomOut(),
  '=': () => zoomIn(),
  '+': () => zoomIn(),
  '0': () => setZoom('100%'),
  r: () => window.location.reload(),
  ArrowUp: () => window.scrollTo(0, 0),
  ArrowDown: () => window.scrollTo(0, document.body.scrollHeight),
};

function setZoom(zoom) {
  document.getElementsByTagName('html')[0].style.zoom = zoom;
  window.localStorage.setItem('htmlZoom', zoom);
}

function zoomCommon(zoomChange) {
  const currentZoom = window.localStorage.getItem('htmlZoom') || '100%';
  setZoom(zoomChange(currentZoom));
}

// Both steps count from the leading integer of the stored level; a text the page wrote without
// one counts as 100%. Each reads it itself, so the page gets no helper global beside them.
function zoomIn() {
  zoomCommon((currentZoom) => {
    const level = parseInt(currentZoom, 10);
    return `${Math.min((Number.isNaN(level) ? 100 : level) + 10, 200)}%`;
  });
}

function zoomOut() {
  zoomCommon((currentZoom) => {
    const level = parseInt(currentZoom, 10);
    return `${Math.max((Number.isNaN(level) ? 100 : level) - 10, 30)}%`;
  });
}

function handleShortcut(event) {
  if (!Object.prototype.hasOwnProperty.call(shortcuts, event.key)) return;
  event.preventDefault();
  shortcuts[event.key]();
}

// Restored as stored, without bounds: the page may have written the value itself.
function setDefaultZoom() {
  const htmlZoom = window.localStorage.getItem('htmlZoom');
  if (htmlZoom) setZoom(htmlZoom);
}

// The whole address, query and fragment included, ends in a file extension.
function isDownloadLink(url) {
  const fileExtensions = [
    '3gp', '7z', 'ai', 'apk', 'avi', 'bmp', 'csv', 'dmg', 'doc', 'docx', 'fla', 'flv',
    'gif', 'gz', 'gzip', 'ico', 'iso', 'indd', 'jar', 'jpeg', 'jpg', 'm3u8', 'mov', 'mp3',
    'mp4', 'mpa', 'mpg', 'mpeg', 'msi', 'odt', 'ogg', 'ogv', 'pdf', 'png', 'ppt', 'pptx',
    'psd', 'rar', 'raw', 'rss', 'svg', 'swf', 'tar', 'tif', 'tiff', 'ts', 'txt', 'wav',
    'webm', 'webp', 'wma', 'wmv', 'xls', 'xlsx', 'xml', 'zip', 'json', 'yaml', '7zip', 'mkv',
  ];
  return new RegExp(`\\.(${fileExtensions.join('|')})$`, 'i').test(url);
}

// Pages whose links are never turned into native downloads. GitHub links source files by
// their names (.../blob/main/package.json, .../README.txt): the addresses end in file
// extensions but lead to HTML viewer pages, so a native download would save the viewer page
// under the file's name.
function externalDownLoadLink() {
  return ['github.com'].includes(window.location.hostname);
}

// Pages whose links to other hosts always open in the default browser. Documentation, GitHub,
// the blog and the library site would otherwise replace the drawing in the only window,
// which has no address bar to come back with.
function externalTargetLink() {
  return ['excalidraw.com'].includes(window.location.hostname);
}

function getFilenameFromUrl(url) {
  const urlPath = new URL(url).pathname;
  return urlPath.substring(urlPath.lastIndexOf('/') + 1);
}

document.addEventListener('DOMContentLoaded', () => {
  const bridge = window.__HALVIK__;
  const appWindow = bridge.window;
  const invoke = bridge.invoke;
  const openExternally = bridge.shell.open;
  // Outcomes of bridge calls are not awaited: the native side reports downloads itself, and
  // pages outside the granted domain are refused, which needs no answer either.
  const ignoreOutcome = (promise) => promise.catch(() => {});
  // Whether the native commands serve this frame. Where they don't (frames and pages outside the
  // granted domain), a save the user starts is left to the web view's own download path, which
  // names and reports it the same way; cancelling it would lose the file. Until the answer is
  // here the web view's path is taken, which saves the granted domain's files as well.
  let commandsServed = false;
  bridge.access().then((access) => {
    commandsServed = Boolean(access && access.page_api);
  }, () => {});

  // Drag strip. Only the style script gives it a size (macOS with the title bar hidden), so
  // elsewhere it cannot be hit; a page may style it, or bring its own element with this id.
  let topDom = document.getElementById('vorn-top-dom');
  if (!topDom) {
    topDom = document.createElement('div');
    topDom.id = 'vorn-top-dom';
    document.body.appendChild(topDom);
  }
  topDom.addEventListener('touchstart', () => ignoreOutcome(appWindow.startDragging()));
  topDom.addEventListener('mousedown', (e) => {
    e.preventDefault();
    // The second press of a double click belongs to the full-screen toggle.
    if (e.buttons === 1 && e.detail !== 2) ignoreOutcome(appWindow.startDragging());
  });
  topDom.addEventListener('dblclick', () => {
    ignoreOutcome(appWindow.isFullscreen().then((on) => appWindow.setFullscreen(!on)));
  });

  // Shortcuts act on the key release, with Control on Linux and Windows and Command on macOS.
  const config = window.vornConfig;
  if (!(config && config.disabled_web_shortcuts === true)) {
    // A key whose press the page cancelled is the page's own shortcut (an editor zooms its
    // canvas with Control and "=", or restacks with Control and "["), so its release does
    // nothing here. A press keeps its cancelled flag after dispatch, so the release reads it
    // from the press it follows, remembered per physical key before the page sees it.
    const keyPresses = new Map();
    window.addEventListener('keydown', (event) => keyPresses.set(event.code, event), true);
    document.addEventListener('keyup', (event) => {
      const press = keyPresses.get(event.code);
      keyPresses.delete(event.code);
      if (press && press.defaultPrevented) return;
      const agent = navigator.userAgent;
      if (/windows|linux/i.test(agent) && event.ctrlKey) handleShortcut(event);
      if (/macintosh|mac os x/i.test(agent) && event.metaKey) handleShortcut(event);
    });
  }

  // Addresses of these schemes have no host: they are the page's own objects or scripts, or no
  // page at all, and never a link to another host.
  const hasNoHost = (protocol) => ['blob:', 'data:', 'javascript:', 'about:'].includes(protocol);
  const isExternalLink = (url, target) =>
    !hasNoHost(url.protocol) && url.host !== window.location.host &&
    (['_blank', '_new'].includes(target) || externalTargetLink());
  const isSpecialDownload = (url) => ['blob', 'data'].some((prefix) => url.startsWith(prefix));
  const isDownloadRequired = (url, anchorElement, e) =>
    Boolean(anchorElement.download) || e.metaKey || e.ctrlKey || isDownloadLink(url);

  const handleExternalLink = (e, url) => {
    e.preventDefault();
    ignoreOutcome(openExternally(url));
  };

  const handleDownloadLink = (e, url, filename) => {
    e.preventDefault();
    ignoreOutcome(invoke('download_file', { params: { url, filename } }));
  };

  // Every followed link stays in the main window unless it goes to the default handler or
  // becomes a native download.
  const detectAnchorElementClick = (e) => {
    const anchorElement = e.target instanceof Element ? e.target.closest('a') : null;
    if (!anchorElement || !anchorElement.href) return;
    const target = anchorElement.target;
    anchorElement.target = '_self';
    let hrefUrl;
    try {
      hrefUrl = new URL(anchorElement.href);
    } catch (error) {
      return;
    }
    const absoluteUrl = hrefUrl.href;
    const filename = anchorElement.download || getFilenameFromUrl(absoluteUrl);
    if (isExternalLink(hrefUrl, target)) {
      handleExternalLink(e, absoluteUrl);
      return;
    }
    if (commandsServed && isDownloadRequired(absoluteUrl, anchorElement, e) &&
        !externalDownLoadLink() && !isSpecialDownload(absoluteUrl)) {
      handleDownloadLink(e, absoluteUrl, filename);
    }
  };
  document.addEventListener('click', detectAnchorElementClick, true);

  // Objects behind object URLs, kept even after the page revokes the URL, so a file the page
  // built in memory can still be saved when its anchor is clicked.
  const blobToUrlCaches = new Map();
  const collectUrlToBlobs = () => {
    window.blobToUrlCaches = blobToUrlCaches;
    const createObjectURL = URL.createObjectURL;
    URL.createObjectURL = (object) => {
      const url = createObjectURL.call(URL, object);
      blobToUrlCaches.set(url, object);
      return url;
    };
  };

  // Bytes go to the bridge as a Uint8Array rather than a list of numbers: it sends them as
  // base64, a quarter of the text, and the command receives the same record either way.
  const convertBlobUrlToBinary = (blobUrl) =>
    new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(new Uint8Array(reader.result));
      reader.onerror = () => reject(reader.error);
      reader.readAsArrayBuffer(blobToUrlCaches.get(blobUrl));
    });

  const downloadBinary = (filename, binary) =>
    ignoreOutcome(invoke('download_file_by_binary', { params: { filename, binary } }));

  const downloadFromBlobUrl = (blobUrl, filename) => {
    ignoreOutcome(convertBlobUrlToBinary(blobUrl).then((binary) => downloadBinary(filename, binary)));
  };

  // The payload is decoded as base64 whatever the media type says. Returns whether the bytes
  // were sent: a payload that is not base64 sends nothing.
  const downloadFromDataUrl = (dataUrl, filename) => {
    const payload = dataUrl.split(',')[1];
    if (payload === undefined) return false;
    let decoded;
    try {
      decoded = window.atob(payload);
    } catch (error) {
      return false;
    }
    downloadBinary(filename, Uint8Array.from(decoded, (c) => c.charCodeAt(0)));
    return true;
  };

  // Anchors that scripts create and click, usually without adding them to the document, to
  // offer a file they built. WebKitGTK would also download such an anchor by itself when the
  // click goes on, so a click whose bytes are saved here is cancelled: one file per click.
  const onCreatedAnchorClick = (e) => {
    // Taken already: by the document's listener (a second open of the same link otherwise), or
    // cancelled by the page.
    if (e.defaultPrevented) return;
    const anchorElement = e.currentTarget;
    const url = anchorElement.href;
    let filename;
    try {
      filename = anchorElement.download || getFilenameFromUrl(url);
    } catch (error) {
      return;
    }
    // Files, in memory or not, that the native commands cannot take here: the web view saves
    // them itself.
    const isFile = blobToUrlCaches.has(url) || url.startsWith('data:') || isDownloadLink(url);
    if (isFile && !commandsServed) return;
    if (blobToUrlCaches.has(url)) {
      e.preventDefault();
      downloadFromBlobUrl(url, filename);
    } else if (url.startsWith('data:')) {
      if (downloadFromDataUrl(url, filename)) e.preventDefault();
    } else if (!hasNoHost(anchorElement.protocol) &&
               (isDownloadLink(url) || anchorElement.host !== window.location.host)) {
      handleExternalLink(e, url);
    }
  };
  const detectDownloadByCreateAnchor = () => {
    const createElement = document.createElement;
    document.createElement = (tagName) => {
      const element = createElement.call(document, tagName);
      if (tagName === 'a') element.addEventListener('click', onCreatedAnchorClick, true);
      return element;
    };
  };

  collectUrlToBlobs();
  detectDownloadByCreateAnchor();

  // Pop-ups: sized ones replace the page, the rest go to the default browser; the main window
  // never gets a sibling. "AppleAuthentication" is Sign in with Apple's own pop-up.
  const windowOpen = window.open;
  window.open = (url, name, specs) => {
    // Without an address there is nothing to show or hand on (pages use that to get a blank
    // window to write into).
    if (url && name !== 'AppleAuthentication') {
      const features = String(specs || '');
      if (features.includes('height=') || features.includes('width=')) {
        window.location.href = url;
      } else {
        const baseUrl = window.location.origin + window.location.pathname;
        ignoreOutcome(openExternally(new URL(url, baseUrl).href));
      }
    }
    return windowOpen.call(window, url, name, specs);
  };

  try {
    setDefaultZoom();
  } catch (error) {
    console.log(error);
  }

  // Key presses that belong to an input method's composition (the Enter that confirms it, for
  // instance) are kept from the page's own key handlers; the input method still gets them.
  document.addEventListener('keydown', (e) => {
    if (e.keyCode === 229) e.stopPropagation();
  }, true);
});
