// The published Excalidraw editor filling the page, as its own site shows it: focused, and
// taking the keyboard on the whole page, as the site sets it up. Nothing here changes what the
// editor does; the page only keeps the editor's API on `window`, so tests can read the drawing
// and the canvas zoom through it.
import { createRoot } from "react-dom/client";
import { Excalidraw } from "@excalidraw/excalidraw";
import "@excalidraw/excalidraw/index.css";

const keepApi = (api) => {
  window.excalidrawAPI = api;
};

createRoot(document.getElementById("root")).render(
  <Excalidraw excalidrawAPI={keepApi} autoFocus handleKeyboardGlobally />,
);
