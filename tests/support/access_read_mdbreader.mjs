// Prints one table of an Access file as mdb-reader (npm) reads it, as JSON:
// {"columns": [...], "rowCount": n, "rows": [[...], ...]}; Null is null, binary is base64,
// dates are ISO texts. Usage: node access_read_mdbreader.mjs MODULES_DIR FILE TABLE [PASSWORD]
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { join } from "node:path";

const [, , modules, file, table, password] = process.argv;
const { default: MDBReader } = await import(
    pathToFileURL(join(modules, "mdb-reader", "lib", "node", "index.js")).href
);
const reader = new MDBReader(readFileSync(file), password ? { password } : {});
const t = reader.getTable(table);
const columns = t.getColumnNames();
const rows = t.getData().map((row) =>
    columns.map((name) => {
        const value = row[name];
        if (value === null || value === undefined) return null;
        if (Buffer.isBuffer(value)) return { binary: value.toString("base64") };
        if (value instanceof Date) return { date: value.toISOString() };
        if (typeof value === "bigint") return value.toString();
        return value;
    })
);
process.stdout.write(JSON.stringify({ columns, rowCount: t.rowCount, rows }));
