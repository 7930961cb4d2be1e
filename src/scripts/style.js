// Per-site style adjustments, added once the document is parsed, after the page's own sheets.
// The content sheet goes everywhere and hides the root scroll bar. The top-padding sheet goes
// only to macOS with the title bar hidden, where the window's buttons sit over the page: it
// moves headers down and gives the drag strip its size.
//
// Everything else belongs to one site and reaches only documents of that site's hosts (the host
// itself or a subdomain of it; frames are judged by their own host). Selectors such as
// header[role="banner"] or .footer are common on the web, and a sign-in page, an embed or any
// other page the window shows must not be restyled by rules written for someone else's layout.
// Site selectors are data: prune or extend them per site, keeping each in its site's block.
window.addEventListener('DOMContentLoaded', () => {
  // Each site: the hosts it lives on, and its rules by where they go. `hidden` is a selector list
  // hidden outright; `content` plain rules; `wide`, `wider` and `widest` rules for windows at
  // least 1000px, 1265px and 1280px wide; `padding` and `narrow` (767px wide and down) rules for
  // the top-padding sheet.
  const sites = [
    {
      name: 'YouTube',
      hosts: ['youtube.com'],
      hidden: `
        #masthead-ad,                       /* banner advertisement */
        ytd-ad-slot-renderer,               /* advertisements in the feed */
        ytd-rich-section-renderer,          /* carousels between videos */
        ytd-guide-renderer #footer          /* legal and language lines */`,
      padding: `
        ytd-masthead>#container.style-scope.ytd-masthead {
          padding-top: 12px;
        }
        #background.ytd-masthead {
          height: 68px;
        }
        ytd-app #guide-content {
          margin-top: 24px;
        }`,
    },
    {
      name: 'YouTube Music',
      hosts: ['music.youtube.com'],
      hidden: `
        ytmusic-mealbar-promo-renderer      /* app download prompt */`,
      padding: `
        #layout > ytmusic-nav-bar {
          padding-top: 20px;
        }
        ytmusic-app-layout #nav-bar-background {
          height: 70px;
        }`,
    },
    {
      name: 'V2EX',
      hosts: ['v2ex.com'],
      hidden: `
        .wwads-cn,                          /* advertisement */
        .adsbygoogle,                       /* AdSense slots */
        #Bottom,                            /* footer */
        #Rightbar #TopicsHot,               /* side-bar boxes */
        #Rightbar .sidebar_units,
        #Rightbar .sidebar_compliance       /* legal notice */`,
      content: `
        #Wrapper {
          background-color: #F8F8F8 !important;
          background-image: none !important;
        }
        #Top {
          border-bottom: none;
        }`,
      padding: `
        #Top {
          padding-top: 20px;
        }`,
    },
    {
      name: 'Excalidraw',
      hosts: ['excalidraw.com'],
      hidden: `
        .excalidraw .plus-banner            /* toolbar promotion */`,
      padding: `
        .excalidraw .App-menu_top {
          margin-left: 60px;
          margin-right: -10px;
        }`,
    },
    {
      name: 'Chat assistant',
      hosts: ['chatgpt.com', 'chat.openai.com'],
      hidden: `
        #__next nav a[href^="https://apps.apple.com/"],   /* app downloads */
        #__next nav a[href^="https://play.google.com/"],
        #__next nav a[href^="https://twitter.com/"],      /* follow and contact */
        #__next nav a[href^="https://x.com/"],
        #__next nav a[href^="https://discord.gg/"],
        #__next nav a[href^="mailto:"],
        #__next nav .sticky.bottom-0,                     /* menu footer */
        #__next nav h3.sticky,                            /* menu sections */
        #__next [data-testid="upgrade-badge"]             /* promotion badge */`,
      content: `
        #__next .text-token-text-tertiary.text-xs {
          visibility: hidden !important;
        }
        #__next .markdown,
        #__next .prose {
          word-break: break-word;
        }
        #__next main .max-w-3xl {
          width: 100% !important;
          max-width: 1000px !important;
        }
        #__next main .sticky.top-0 > nav {
          width: 100%;
          max-width: 1000px;
        }
        #__next .sidebar {
          min-width: 260px;
        }
        #__next main .absolute.top-2 button {
          margin-top: 20px;
        }
        #__next main .empty-state h1 {
          margin-left: 10px;
        }
        #__next .panel-header {
          padding-top: 10px;
        }
        #__next .floating-panel {
          top: 164px;
        }
        #__next .prose ol li p {
          margin: 0;
          display: inline;
        }`,
      widest: `
        #__next main .text-base {
          max-width: 48rem;
        }`,
      padding: `
        #__next .sticky.top-0 {
          padding-top: 20px;
        }
        #__next nav .draggable {
          padding-top: 16px;
        }
        #__next nav a[href="/gpts"],
        #__next nav button.upgrade-plan {
          display: none;
        }
        #__next .sidebar-footer-note {
          visibility: hidden;
        }
        #__next header.sticky {
          padding-top: 0;
        }`,
      narrow: `
        #__next .sticky.top-0 {
          padding-top: 20px;
        }
        #__next .bg-token-main-surface-primary.h-12 {
          height: 0px;
        }`,
    },
    {
      name: 'Juejin',
      hosts: ['juejin.cn'],
      hidden: `
        .main-header .nav-menu .dropdown-list`,
      padding: `
        .main-header {
          padding-top: 12px;
        }`,
    },
    {
      name: 'X',
      hosts: ['x.com', 'twitter.com'],
      hidden: `
        [data-testid="cellInnerDiv"]:has([data-testid="placementTracking"]),
        header[role="banner"] a[href="/i/premium_sign_up"],
        header[role="banner"] a[href="/explore"],
        header[role="banner"] a[href$="/lists"],
        header[role="banner"] a[href="/i/communitynotes"],
        header[role="banner"] a[href$="/communities"],
        header[role="banner"] a[href="/i/verified-orgs-signup"]`,
      content: `
        [data-testid="DMDrawer"] {
          visibility: hidden !important;
        }
        [data-testid="primaryColumn"] > div > div {
          position: relative;
        }
        [data-testid="sidebarColumn"] {
          width: 0 !important;
          min-width: 0 !important;
          margin: 0 !important;
          padding: 0 !important;
        }`,
      wide: `
        main[role="main"] {
          align-items: center !important;
        }
        main[role="main"] > div {
          justify-content: center !important;
        }
        [data-testid="primaryColumn"] {
          width: 700px !important;
          max-width: 700px !important;
        }
        header[role="banner"] {
          position: fixed !important;
          top: 0;
          left: 0;
          height: 100%;
          z-index: 3;
        }
        header[role="banner"] > div > div {
          width: 88px;
          transition: 0.5s cubic-bezier(0.2, 0.8, 0.2, 1);
        }
        header[role="banner"]:hover > div > div {
          width: 260px;
        }
        header[role="banner"] nav a div[dir="ltr"] {
          opacity: 0;
          transition: 0.5s cubic-bezier(0.2, 0.8, 0.2, 1);
        }
        header[role="banner"] nav:hover a div[dir="ltr"] {
          opacity: 1;
        }
        header[role="banner"]:hover > div > div {
          backdrop-filter: blur(12px) !important;
          background-color: rgba(255, 255, 255, 0.7) !important;
        }
        header[role="banner"] nav a {
          padding-right: 40px;
          margin-right: -40px;
        }
        [data-testid="SideNav_AccountSwitcher_Button"] {
          position: fixed !important;
          bottom: 18px !important;
          left: 1px !important;
        }
        [data-testid="SideNav_NewTweet_Button"] {
          display: none !important;
        }
        header[role="banner"] a[href="/i/verified-choose"] {
          display: none !important;
        }
        [data-testid="primaryColumn"] > div:first-child {
          border-left: none;
          border-right: none;
        }
        [data-testid="primaryColumn"] aside[aria-label="Who to follow"] {
          display: none !important;
        }`,
      wider: `
        [data-testid="sidebarColumn"] form[role="search"] {
          position: fixed !important;
          top: 12px !important;
          right: 16px !important;
          z-index: 4;
        }
        [data-testid="sidebarColumn"] form[role="search"] input {
          width: 150px;
        }
        [data-testid="sidebarColumn"] form[role="search"]:focus-within input {
          width: 328px;
        }
        [data-testid="sidebarColumn"] form[role="search"]:focus-within {
          width: 374px;
        }
        [data-testid="sidebarColumn"] form[role="search"] [role="listbox"] {
          width: 374px;
        }
        [data-testid="sidebarColumn"] [aria-label="Search filters"] {
          position: fixed !important;
          top: 64px !important;
          right: 16px !important;
          width: 240px;
        }
        [data-testid="sidebarColumn"] [aria-label="Search filters"] > div {
          width: 240px;
        }
        [data-testid="sidebarColumn"] [aria-label="Trending"] {
          display: none;
        }`,
      padding: `
        header[role="banner"] > div > div > div {
          padding-top: 10px;
        }`,
    },
    {
      name: 'GitHub',
      hosts: ['github.com'],
      padding: `
        .Header.js-details-container {
          padding-top: 15px;
        }
        .AppHeader {
          padding-top: 16px;
        }`,
    },
    {
      name: 'Vercel',
      hosts: ['vercel.com'],
      padding: `
        .vercel-dashboard header {
          padding-top: 10px;
        }
        .vercel-dashboard .sidebar {
          top: 30px;
        }`,
    },
    {
      name: 'Notion',
      hosts: ['notion.so'],
      padding: `
        .notion-topbar {
          padding-left: 84px;
        }`,
    },
    {
      name: 'Figma',
      hosts: ['figma.com'],
      padding: `
        .figma-toolbar {
          top: 15px;
        }`,
    },
  ];

  const host = window.location.hostname;
  const here = sites.filter((site) =>
    site.hosts.some((name) => host === name || host.endsWith('.' + name)));
  const part = (key) => here.map((site) => site[key] || '').join('\n');
  // One rule per site: a selector this engine does not know voids only its own site's list.
  const hidden = here
    .filter((site) => site.hidden)
    .map((site) => `${site.hidden} {\n      display: none !important;\n    }`)
    .join('\n');

  const contentCSS = `
    /* WebKit styles the viewport's bars after the body's, and the root element's only when the
       body has none, so both are named. */
    html::-webkit-scrollbar,
    body::-webkit-scrollbar {
      display: none !important;
    }
    ${hidden}
    ${part('content')}

    @media only screen and (min-width: 1000px) {
      ${part('wide')}
    }

    @media only screen and (min-width: 1265px) {
      ${part('wider')}
    }

    @media (min-width:1280px) {
      ${part('widest')}
    }
  `;

  const topPaddingCSS = `
    ${part('padding')}

    /* The drag strip */
    #vorn-top-dom:active {
      cursor: grabbing;
      cursor: -webkit-grabbing;
    }
    #vorn-top-dom {
      position:fixed;
      background:transparent;
      top:0;
      width: 100%;
      height: 20px;
      cursor: grab;
      -webkit-app-region: drag;
      user-select: none;
      -webkit-user-select: none;
      z-index: 99999;
    }

    @media (max-width:767px) {
      ${part('narrow')}
    }
  `;

  const contentStyleElement = document.createElement('style');
  contentStyleElement.innerHTML = contentCSS;
  document.head.appendChild(contentStyleElement);

  const isMac = navigator.platform.toUpperCase().indexOf('MAC') >= 0;
  if (window.vornConfig && window.vornConfig.hide_title_bar && isMac) {
    const topPaddingStyleElement = document.createElement('style');
    topPaddingStyleElement.innerHTML = topPaddingCSS;
    document.head.appendChild(topPaddingStyleElement);
  }
});
