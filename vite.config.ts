import { defineConfig } from "vite";

// Absolute paths, so the build does not depend on the directory it is started from.
const repoRoot = decodeURIComponent(new URL(".", import.meta.url).pathname);
const uiRoot = `${repoRoot}ui`;

// The product web site named in the about panel: a build setting, changed with
// VITE_FROSTPAD_WEBSITE=... npm run build.
const website = process.env.VITE_FROSTPAD_WEBSITE || "https://frostpad.app";

// Everything both pages load (the shell access, the command wrappers, React) goes
// into one shared chunk, so the host serves exactly three scripts.
export default defineConfig({
  root: uiRoot,
  base: "/",
  define: {
    "import.meta.env.VITE_FROSTPAD_WEBSITE": JSON.stringify(website),
  },
  publicDir: "public",
  server: {
    port: 1420,
    strictPort: true,
  },
  build: {
    outDir: `${repoRoot}build/ui`,
    emptyOutDir: true,
    sourcemap: false,
    // WebKitGTK supports modulepreload natively; the polyfill would only add bytes.
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rolldownOptions: {
      input: {
        main: `${uiRoot}/index.html`,
        preview: `${uiRoot}/preview-note.html`,
      },
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
        codeSplitting: {
          groups: [{ name: "shell", minShareCount: 2 }],
        },
      },
    },
  },
});
