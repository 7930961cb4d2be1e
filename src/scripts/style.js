// Per-site style adjustments, added once the document is parsed, after the page's own sheets.
// The content sheet goes everywhere and hides the root scroll bar. The top-padding sheet goes
// only to macOS with the title bar hidden, where the window's buttons sit over the page: it
// moves headers down and gives the drag strip its size. Site selectors are data: prune or
// extend them per site, keeping each site's rules together and the media blocks where they are.
window.addEventListener('DOMContentLoaded', () => {
  const contentCSS = `
    /* Clutter, hidden outright */
    #masthead-ad,                                 /* YouTube: banner advertisement */
    ytd-ad-slot-renderer,                         /* YouTube: advertisements in the feed */
    ytd-rich-section-renderer,                    /* YouTube: carousels between videos */
    ytd-guide-renderer #footer,                   /* YouTube: legal and language lines */
    ytmusic-mealbar-promo-renderer,               /* YouTube Music: app download prompt */
    .adsbygoogle,                                 /* AdSense slots */
    .wwads-cn,                                    /* V2EX: advertisement */
    #Bottom,                                      /* V2EX: footer */
    #Rightbar #TopicsHot,                         /* V2EX: side-bar boxes */
    #Rightbar .sidebar_units,
    #Rightbar .sidebar_compliance,                /* V2EX: legal notice */
    .excalidraw .plus-banner,                     /* Excalidraw: toolbar promotion */
    .Footer .Footer-links,                        /* footer link rows */
    #footer .footer-language,                     /* footer language pickers */
    .download-entry,                              /* download entries and buttons */
    .download-app-button,
    #__next nav a[href^="https://apps.apple.com/"], /* chat assistant: app downloads */
    #__next nav a[href^="https://play.google.com/"],
    #__next nav a[href^="https://twitter.com/"],  /* chat assistant: follow and contact */
    #__next nav a[href^="https://x.com/"],
    #__next nav a[href^="https://discord.gg/"],
    #__next nav a[href^="mailto:"] {
      display: none !important;
    }

    #app > header .right .avatar.logged-in {
      opacity: 0;
      transition: opacity 0.3s;
    }
    #app > header .right .avatar.logged-in:hover {
      opacity: 1;
    }

    /* WebKit styles the viewport's bars after the body's, and the root element's only when the
       body has none, so both are named. */
    html::-webkit-scrollbar,
    body::-webkit-scrollbar {
      display: none !important;
    }

    /* Chat assistant (#__next) */
    #__next nav .sticky.bottom-0 {
      display: none !important;
    }
    #__next nav h3.sticky {
      display: none !important;
    }
    #__next .text-token-text-tertiary.text-xs {
      visibility: hidden !important;
    }
    #__next [data-testid="upgrade-badge"] {
      display: none !important;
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

    /* V2EX */
    #Wrapper {
      background-color: #F8F8F8 !important;
      background-image: none !important;
    }
    #Top {
      border-bottom: none;
    }

    /* Juejin */
    .main-header .nav-menu .dropdown-list {
      display: none !important;
    }

    /* X */
    [data-testid="cellInnerDiv"]:has([data-testid="placementTracking"]),
    header[role="banner"] a[href="/i/premium_sign_up"] {
      display: none !important;
    }
    header[role="banner"] a[href="/explore"],
    header[role="banner"] a[href$="/lists"],
    header[role="banner"] a[href="/i/communitynotes"],
    header[role="banner"] a[href$="/communities"],
    header[role="banner"] a[href="/i/verified-orgs-signup"] {
      display: none !important;
    }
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
    }

    @media only screen and (min-width: 1000px) {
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
      }
    }

    @media only screen and (min-width: 1265px) {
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
      }
    }

    @media (min-width:1280px) {
      #__next main .text-base {
        max-width: 48rem;
      }
    }

    #__next .prose ol li p {
      margin: 0;
      display: inline;
    }
  `;

  const topPaddingCSS = `
    /* YouTube Music and YouTube */
    #layout > ytmusic-nav-bar {
      padding-top: 20px;
    }
    ytmusic-app-layout #nav-bar-background {
      height: 70px;
    }
    ytd-masthead>#container.style-scope.ytd-masthead {
      padding-top: 12px;
    }
    #background.ytd-masthead {
      height: 68px;
    }
    ytd-app #guide-content {
      margin-top: 24px;
    }

    /* Chat assistants */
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
    }
    .chat-app .sidebar {
      padding-top: 30px;
    }
    .chat-app .sidebar-toggle {
      top: 28px;
    }

    /* Developer dashboards */
    .Header.js-details-container {
      padding-top: 15px;
    }
    .AppHeader {
      padding-top: 16px;
    }
    .vercel-dashboard header {
      padding-top: 10px;
    }
    .vercel-dashboard .sidebar {
      top: 30px;
    }

    /* Other web applications */
    #Top {
      padding-top: 20px;
    }
    header[role="banner"] > div > div > div {
      padding-top: 10px;
    }
    .excalidraw .App-menu_top {
      margin-left: 60px;
      margin-right: -10px;
    }
    .notion-topbar {
      padding-left: 84px;
    }
    .figma-toolbar {
      top: 15px;
    }
    .main-header {
      padding-top: 12px;
    }
    .layout-sidebar {
      padding-top: 30px;
    }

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
      #__next .sticky.top-0 {
        padding-top: 20px;
      }
      #__next .bg-token-main-surface-primary.h-12 {
        height: 0px;
      }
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
