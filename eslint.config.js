// The pages' lint (`make lint`, `npm run lint`): the recommended JavaScript and TypeScript rules,
// the type-aware ones that catch a promise nobody waits for, and React's rules of hooks.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["build/**", "node_modules/**", "debian/**", "obj-*/**"] },
  {
    files: ["ui/**/*.{ts,tsx}", "tests/ui/**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: {
      globals: { ...globals.browser },
      parserOptions: {
        projectService: true,
        tsconfigRootDir: import.meta.dirname,
      },
    },
    plugins: { "react-hooks": reactHooks },
    rules: {
      // The two rules of hooks only. The plugin's React Compiler rules (refs, immutability,
      // set-state-in-effect, ...) judge code written for the compiler, which the pages do not
      // use: they flag every read of an object that carries a ref during render.
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/no-floating-promises": "error",
      "@typescript-eslint/await-thenable": "error",
      // An async handler given to a JSX attribute is fine: the page's handlers catch and show
      // their own failures. Promises handed to anything else that drops them still fail.
      "@typescript-eslint/no-misused-promises": [
        "error",
        { checksVoidReturn: { attributes: false } },
      ],
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_" },
      ],
    },
  },
);
